// What the introspection service is told of a unit, on a unit of the test's own: the model's units
// are described as they load, which this program does with introspection off.

#include <Kiv/reflection/Describe.h>
#include <Kiv/reflection/Introspection.h>

namespace Palette {

enum Shade : Kiv::S32 { pale = 0, dark = 3 };
extern Kiv::TypeDescriptor const kivDescriptor_Shade;
constexpr Kiv::TypeDescriptor const& kivDescriptorOf(Shade) { return kivDescriptor_Shade; }

namespace {
constexpr Kiv::Literal shadeLiterals[] = {{"pale", 0}, {"dark", 3}};
}  // namespace

// No unit of the model's, so that the sweeps over every type of the model leave it alone.
constinit Kiv::TypeDescriptor const kivDescriptor_Shade = {
    .fullName = "Palette::Shade",
    .kind = Kiv::TypeKind::enumeration,
    .size = sizeof(Shade),
    .data = &Kiv::dataTypeOf<Shade>,
    .literals = shadeLiterals,
};

}  // namespace Palette

namespace {

using testing::ElementsAre;

constexpr Kiv::TypeDescriptor const* paletteTypes[] = {&Palette::kivDescriptor_Shade};
constinit Kiv::Unit const palette = {.types = paletteTypes};

class Recorder : public Kiv::IntrospectionTarget {
 public:
  void onAttr(Kiv::KivAttr const& record) override { attributes.push_back(record.name().str()); }

  std::vector<std::string> attributes;
};

TEST(Registration, EnumerationIsItsOwnValueAttributeAndDescribesOnlyItsLiterals) {
  Kiv::Ptr<Kiv::IntrospectionReactor> const service = Kiv::IntrospectionReactor::global();
  auto const recorder = Kiv::make<Recorder>();
  service->targetIs(recorder);
  palette.describe();
  service->targetIs(nullptr);

  Kiv::KivType const& shade = *Palette::kivDescriptor_Shade.type();
  EXPECT_THAT(recorder->attributes, ElementsAre("pale", "dark"));
  EXPECT_EQ(shade.attributeQ().size(), 2U);
  Kiv::Ptr<Kiv::KivAttr> const value = shade.valAttr();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->name(), "value");
  EXPECT_EQ(value->id(), 1);
  EXPECT_EQ(value->type(), &shade);
  EXPECT_FALSE(value->isLiteral());
}

}  // namespace
