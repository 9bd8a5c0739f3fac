// The constants of the attribute log's records. docs/attribute-log.md gives the bytes.
#pragma once

#include <Kiv/String.h>

#include <bit>
#include <span>

namespace Kiv {

/// A record that is shorter than its contents, or whose contents make no sense.
class AttrLogRecordException : public Exception {
 public:
  using Exception::Exception;
};

/// A record names an entity that it cannot mean.
class AttrLogEntityException : public Exception {
 public:
  using Exception::Exception;
};

/// A reference cannot be written yet, because the peer does not know its entity.
class EntityIdUnavailableException : public Exception {
 public:
  explicit EntityIdUnavailableException(Entity const* unknown)
      : Exception("the peer does not know the entity"), entity(unknown) {}
  Entity const* entity;
};

namespace NboAttrLog {

using Bytes = std::span<U8 const>;

inline constexpr EntityId nullEntityId = 0;
/// Records to this id are about the connection's entities rather than about one's attributes.
inline constexpr EntityId creationEntityId = 1;

// The framework's attribute ids.
inline constexpr AttributeId syncModeId = 135;
inline constexpr AttributeId creationId = 136;
/// Creates an entity that has left its owner but is still referred to.
inline constexpr AttributeId removedCreationId = 137;
/// The sender has let go of an entity id.
inline constexpr AttributeId releaseId = 138;
/// Wraps a child record, or negated a removal, that offers several attribute ids.
inline constexpr AttributeId idListId = 144;

enum class RecordKind : U32 { value = 0, marker = 150, child = 151 };

struct MsgHeader {
  /// The bytes of a header, with the length in front of it.
  static constexpr std::size_t wireSize = 26;

  EntityId entityId = nullEntityId;
  /// Negated for a removal.
  AttributeId attributeId = 0;
  bool variableSize = true;
  U32 valueSize = 0;
  RecordKind kind = RecordKind::value;
};

/// No record is longer. A reader gives up on a stream that announces one.
inline constexpr std::size_t maxRecordSize = std::size_t{16} << 20;

/// From the machine's byte order to the network's, or back.
template <std::unsigned_integral T>
constexpr T networkOrder(T number) {
  if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::big) {
    return number;
  } else if constexpr (sizeof(T) == 2) {
    return __builtin_bswap16(number);
  } else if constexpr (sizeof(T) == 4) {
    return __builtin_bswap32(number);
  } else {
    return __builtin_bswap64(number);
  }
}

/// The unsigned integer that a number, an enumeration or a bool travels as.
template <class T>
using WireWord = std::conditional_t<
    sizeof(T) == 1, U8,
    std::conditional_t<sizeof(T) == 2, U16, std::conditional_t<sizeof(T) == 4, U32, U64>>>;

template <class T>
concept WireNumber = std::is_arithmetic_v<T> || std::is_enum_v<T>;

/// A type that has an attribute-log form.
template <class T>
concept Loggable = WireNumber<T> || std::is_base_of_v<String8, T> ||
    std::is_base_of_v<Entity, typename T::Referent> || requires(T const& value, Out& out) {
  value.kivWrite(out);
};

}  // namespace NboAttrLog
}  // namespace Kiv
