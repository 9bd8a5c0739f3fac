// What the bytes that a fuzz target gets stand for. The targets and their seeds agree on this.
#pragma once

#include <Kiv/attrlog/Demuxer.h>
#include <support/RandomModel.h>

#include <algorithm>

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

  /// Some of what the peer sends, as the reader receives it at once.
  struct Chunk {
    Kiv::NboAttrLog::Bytes bytes;
    /// Whether the reader's own model changes once these have come, if the options ask for that.
    bool changeAfter = false;
  };

  /// The most chunks of an input that a change of the reader's own model follows. After each of
  /// thousands of one-byte chunks, changes grow a model that costs more with each one, and such an
  /// input took two hundred times as long as the others; up to this bound, the changes make it take
  /// about three times as long as it does without them. Chunks of 32 bytes, hardly more than a
  /// short record, still have a change after each one through the 8192 bytes of the longest input
  /// that `make fuzz` gives.
  static constexpr std::size_t mostChanges = 256;

  /// What the peer sends, in chunks of `chunk + 1` bytes and a last that may be shorter. A change
  /// follows each of the first `mostChanges`, however short: between two records of a few bytes,
  /// say, in a collection's pass.
  std::vector<Chunk> chunksOf(Kiv::NboAttrLog::Bytes stream) const {
    std::vector<Chunk> chunks;
    for (Kiv::NboAttrLog::Bytes rest = stream; !rest.empty();) {
      Kiv::NboAttrLog::Bytes const bytes =
          rest.first(std::min<std::size_t>(rest.size(), chunk + 1));
      rest = rest.subspan(bytes.size());
      chunks.push_back({bytes, chunks.size() < mostChanges});
    }
    return chunks;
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
