// What holds for every type in the library. A new type joins these tests by being loaded.

#include <Lag/HwLag.h>

#include "support/Outcome.h"
#include "support/RandomValues.h"

namespace {

using Kiv::Attribute;
using Kiv::AttributeKind;
using Kiv::DataType;
using Kiv::Datum;
using Kiv::KivType;
using Kiv::TypeKind;
using namespace Support;

/// Runs `check` on each type of the model that is of one of these kinds, with several seeds.
void forEachType(std::initializer_list<TypeKind> kinds,
                 std::function<void(KivType const&, Random&)> const& check) {
  int checked = 0;
  for (KivType const* const type : KivType::all()) {
    if (!type->descriptor().unit || !std::ranges::count(kinds, type->descriptor().kind)) continue;
    SCOPED_TRACE(type->fullName().str());
    // Each type starts again from the same seeds, so a failure does not depend on the types
    // checked before it.
    for (Kiv::U64 seed = 0; seed < 8; ++seed) {
      Random random(seed);
      check(*type, random);
    }
    ++checked;
  }
  // Without this, a filter that matches no type would let a test pass with nothing checked.
  EXPECT_GT(checked, 0);
}

// Declared early because this function and `sampleOf` call each other: a constructor may take
// references, whose objects need arguments of their own. The descent ends at plain values and at
// types without `construct`.
Kiv::ArgumentPack sampleArguments(Kiv::TypeDescriptor const& descriptor, Random& random);

/// A valid value; for a reference, a new object, unless its type is written by hand.
Datum sampleOf(DataType const& type, Random& random) {
  if (!type.isReference()) return RandomValues(random).value(type);
  Kiv::TypeDescriptor const& descriptor = *type.descriptor;
  Datum sample(type);
  // Such a type cannot be built from its description, so the reference stays as `Datum` first made
  // it.
  if (!descriptor.construct) return sample;
  Kiv::ArgumentPack const arguments = sampleArguments(descriptor, random);
  // `construct` fills a datum of the descriptor's own data type; `refer` then points the sample,
  // which has the wanted reference type, at the same object.
  Datum object(*descriptor.data);
  descriptor.construct(arguments.addresses(), object.data());
  type.refer(sample.data(), object.referent());
  return sample;
}

/// Valid arguments for the constructor of a counted type.
Kiv::ArgumentPack sampleArguments(Kiv::TypeDescriptor const& descriptor, Random& random) {
  Kiv::ArgumentPack arguments(descriptor.parameters);
  for (std::size_t index = 0; index < descriptor.parameters.size(); ++index) {
    DataType const& wanted = *descriptor.parameters[index].type;
    wanted.assign(arguments[index].data(), sampleOf(wanted, random).data());
  }
  return arguments;
}

Handle sampleHandle(DataType const& type, Random& random) {
  return Kiv::GenericIf::of(type, sampleOf(type, random).data(), false);
}

// Compares values by content, through the equality of the type of `a`, and anything else by
// identity, as two handles to one object have the same notifier. A missing handle equals only
// another missing one.
bool equal(Handle const& a, Handle const& b) {
  if (!a || !b || !a->type()->isValue())
    return a && b ? a->kivNotifier() == b->kivNotifier() : a == b;
  KivType const* const type = a->type();
  return type->descriptor().data->equal(a->voidPtrIs(type), b->voidPtrIs(type));
}

constexpr auto withAttributes = {TypeKind::value, TypeKind::object, TypeKind::machine,
                                 TypeKind::entity};

TEST(EveryType, IsFoundByItsDottedNameAndKnownToItsBase) {
  ASSERT_EQ(Hardware::Lag::Config::_fwkType(), KivType::find("Hardware::Lag::Config"));
  for (KivType* const type : KivType::all()) {
    EXPECT_EQ(KivType::find(type->fullName()), type);
    if (KivType const* const base = type->baseType()) {
      // Exactly once, so a type that is registered twice with its base is found too.
      EXPECT_EQ(std::ranges::count(base->derivedTypeQ(), type), 1) << type->fullName();
    }
  }
}

TEST(EveryType, MapsNamesToIdsAndBackAndReadsEachAttributeOfANewInstance) {
  forEachType(withAttributes, [](KivType const& type, Random& random) {
    Handle const handle = sampleHandle(*type.descriptor().data, random);
    ASSERT_EQ(handle->type(), &type);
    for (Attribute const* const attribute : type.attributes()) {
      if (attribute->isHidden()) continue;
      SCOPED_TRACE(std::string(attribute->name));
      EXPECT_EQ(handle->attributeId(attribute->name), attribute->id);
      EXPECT_EQ(handle->attributeString(attribute->id).view(), attribute->name);
      if (attribute->kind == AttributeKind::function) continue;
      // A collection cannot be read as a whole without an index, so it is asked for its count. The
      // iterator must then agree with that count: non-null exactly if there are elements.
      Op const read(attribute->id, attribute->isCollection() ? Op::count : Op::get);
      Handle const value = handle->attributeOp(read, {}, {});
      if (attribute->isCollection()) {
        EXPECT_EQ(handle->attributeIterator_nonNull(handle->attributeIteratorConst(attribute->id)),
                  Kiv::valueOf<Kiv::U32>(value) > 0);
      } else if (!attribute->value->isReference()) {
        EXPECT_EQ(value->type(), attribute->value->descriptor->type());
      }
    }
  });
}

TEST(EveryType, ValueParsesBackFromItsStringFormUnlessItHoldsACollection) {
  forEachType({TypeKind::value}, [](KivType const& type, Random& random) {
    Handle const sample = sampleHandle(*type.descriptor().data, random);
    auto const fields = type.storedAttributes();
    // A type without fields prints as nothing, which is no text of its grammar.
    if (fields.empty()) return;
    // The elements of a collection are not part of the text, which is refused rather than read as
    // no elements.
    auto const collection = std::ranges::find_if(fields, &Attribute::isCollection);
    if (collection != fields.end()) {
      EXPECT_EQ(parsed(&type, sample->strRep()),
                Kiv::concatenate("range: a collection cannot be read from text while "
                                 "deserializing attribute ",
                                 (*collection)->name));
      return;
    }
    // Printing and parsing must give an equal value back. The next check adds one character to the
    // same text, which must be refused and not silently left over.
    EXPECT_TRUE(equal(type.genericIf(sample->strRep(), false), sample));
    EXPECT_THAT(parsed(&type, Kiv::concatenate(sample->strRep(), "?")),
                testing::StartsWith("range: junk at column"));
  });
}

TEST(EveryType, EnumerationParsesItsLiteralsAndHoldsAnyOtherNumber) {
  forEachType({TypeKind::enumeration}, [](KivType const& type, Random&) {
    for (Kiv::Literal const& literal : type.descriptor().literals) {
      std::string const text = Kiv::concatenate("'", literal.name, "'");
      EXPECT_EQ(textOf(type.genericIf(&literal.number, false)), text);
      EXPECT_EQ(parsed(&type, text), text);
    }
    // A number that no literal is expected to have. It can be held and printed, as the type's name
    // with the number in brackets, but that text is not a literal and must not parse.
    Kiv::S32 const stray = std::numeric_limits<Kiv::S32>::min();
    std::string const text = textOf(type.genericIf(&stray, false));
    EXPECT_THAT(text, testing::EndsWith(type.name().str() + "(-2147483648)'"));
    EXPECT_THAT(parsed(&type, text), testing::StartsWith("range: "));
  });
}

TEST(EveryType, EntityOwnedUnderAKeyReadsItAsIdZeroAndRefusesToWriteIt) {
  forEachType({TypeKind::entity}, [](KivType const& type, Random& random) {
    Kiv::TypeDescriptor const& descriptor = type.descriptor();
    Kiv::ArgumentPack arguments = sampleArguments(descriptor, random);
    Datum entity(*descriptor.data);
    descriptor.construct(arguments.addresses(), entity.data());
    Handle const handle = Kiv::GenericIf::of(*descriptor.data, entity.data(), false);
    // Turns a result or an exception into text, so that answers and refusals can be compared
    // alike.
    auto const outcome = [&](Kiv::AttributeId id, Kiv::U32 op, Handle const& value = {}) {
      return outcomeOf([&] { return handle->attributeOp({id, op}, {}, value); });
    };
    // An entity without a key has no attribute 0: reading it fails, and its name is empty.
    if (!descriptor.key) {
      EXPECT_EQ(outcome(0, Op::get), "unknown attribute: " + type.name().str());
      EXPECT_EQ(handle->attributeString(0), "");
      return;
    }
    EXPECT_EQ(handle->attributeString(0), "fwkKey");
    // The key is the first constructor argument, whether a value or the name.
    Kiv::Parameter const& key = descriptor.parameters[0];
    // A handle to the very argument that the entity was built from, against which the read of id 0
    // is compared.
    Handle const given = Kiv::GenericIf::of(*key.type, arguments[0].data(), false);
    EXPECT_EQ(outcome(0, Op::get), textOf(given));
    EXPECT_THAT(outcome(0, Op::set, given), testing::StartsWith("unsupported: "));
    // Id 0 is a second way to the key's own attribute, so a write must be refused with the same
    // words by either.
    EXPECT_EQ(outcome(0, Op::set, given), outcome(handle->attributeId(key.name), Op::set, given));
  });
}

/// Writes a sample to a settable attribute of a new entity, and finds it there.
void expectWriteArrives(KivType const& type, Attribute const& attribute, Random& random) {
  Handle const handle = sampleHandle(*type.descriptor().data, random);
  auto const apply = [&](Kiv::U32 op, Handle const& index, Handle const& value = {}) {
    return handle->attributeOp({attribute.id, op}, index, value);
  };
  std::vector<Kiv::AttributeId> heard;
  Handle key;
  // Notes each notice and the key it names. For a collection that key is how the test learns where
  // the element went; for a single attribute it stays null.
  handle->watcherIs([&](Kiv::AttributeId id, Kiv::Ptr<Kiv::GenericIf const> const& changed) {
    heard.push_back(id);
    // The key is handed back as an index below, for which a handle to a non-const object is
    // needed.
    if (changed) key = const_cast<Kiv::GenericIf*>(changed.ptr());
  });

  Handle value = sampleHandle(*attribute.value, random);
  // The attribute makes its elements itself, so it is given constructor arguments instead of a
  // finished element, and returns the new one for the comparison.
  if (attribute.ownsElements()) {
    Kiv::GenericIf::List arguments;
    for (Kiv::Parameter const& parameter : attribute.value->descriptor->parameters) {
      arguments.push_back(sampleHandle(*parameter.type, random));
    }
    value = apply(Op::set, {}, Kiv::argumentList(arguments));
  } else if (attribute.isCollection()) {
    // Without a key name the element does not know its key, so a sample is passed as the index.
    // Otherwise the key comes from the element and the index stays null.
    apply(Op::set, attribute.keyName.empty() ? sampleHandle(*attribute.key, random) : nullptr,
          value);
  } else if (equal(apply(Op::get, {}), value)) {
    return;
  } else {
    apply(Op::set, {}, value);
  }
  EXPECT_TRUE(equal(apply(Op::get, key), value));
  // One write must give exactly one notice. Emptying the list here lets the removal below be
  // counted by itself.
  EXPECT_THAT(std::exchange(heard, {}), testing::ElementsAre(attribute.id));
  if (!attribute.isCollection()) return;
  // Passes a copy, because the watcher assigns to `key` while the removal is still using its
  // index.
  EXPECT_TRUE(equal(apply(Op::del, Handle(key)), value));
  // The entity was new and held just this element, so none may remain.
  EXPECT_EQ(textOf(apply(Op::count, {})), "0");
  EXPECT_THAT(heard, testing::ElementsAre(attribute.id));
}

TEST(EveryType, EntityStoresAndReportsAWriteToEachSettableAttribute) {
  Reports reports;
  forEachType({TypeKind::entity}, [](KivType const& type, Random& random) {
    for (Attribute const* const attribute : type.attributes()) {
      // A table needs shared memory, and has tests of its own.
      if (!attribute->isSettable || attribute->isHidden() ||
          attribute->kind == AttributeKind::table) {
        continue;
      }
      SCOPED_TRACE(std::string(attribute->name));
      expectWriteArrives(type, *attribute, random);
    }
  });
}

}  // namespace
