// What the bytes that a fuzz target gets stand for. The targets and their seeds agree on this.
#pragma once

#include <Kiv/attrlog/Demuxer.h>
#include <support/RandomModel.h>

namespace Fuzz {

/// The first bytes of the reader's input. The rest is what the peer sends.
struct ReaderSetup {
  /// Chooses among the logged types.
  Kiv::U8 subject = 0;
  /// Decides what the reader has attached itself.
  Kiv::U8 seed = 0;
  /// How the reader is set up, bit by bit.
  Kiv::U8 options = 0;
  /// One less than the number of bytes that arrive at a time.
  Kiv::U8 chunk = 255;

  Kiv::KivType const& subjectType() const {
    static auto const types = Support::loggedTypes();
    return *types[subject % types.size()];
  }
};

/// Every type that has a string form. The first byte of the parsers' input chooses among them, and
/// the rest is the text.
inline std::vector<Kiv::DataType const*> parsedTypes() {
  std::vector<Kiv::DataType const*> types;
  std::set<Kiv::TypeDescriptor const*> seen;
  auto const add = [&](Kiv::DataType const* type) {
    if (type && type->parse && seen.insert(type->descriptor).second) types.push_back(type);
  };
  for (Kiv::KivType const* const type : Kiv::KivType::all()) {
    // All references share one parser, so that of the entities' base stands for them.
    if (type->isValue() || type == Kiv::Entity::_fwkType()) add(type->descriptor().data);
    for (Kiv::Attribute const* const attribute : type->attributes()) {
      if (attribute->value && !attribute->value->isReference()) add(attribute->value);
      add(attribute->key);
    }
  }
  return types;
}

}  // namespace Fuzz
