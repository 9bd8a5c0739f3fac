// The reader of one record's bytes. It knows where they end, and only ever moves forward.
//
// All that a peer sends is read through this. Going past the end raises `AttrLogRecordException`.
#pragma once

#include <Kiv/Datum.h>
#include <Kiv/attrlog/Wire.h>

#include <cstring>

namespace Kiv::NboAttrLog {

class In : public PtrInterface {
 public:
  /// The bytes stay the caller's. Without a demuxer, every reference reads as null.
  explicit In(Bytes bytes = {}, Demuxer* demuxer = nullptr) : bytes_(bytes), demuxer_(demuxer) {}

  /// Starts over, on other bytes.
  void bytesAre(Bytes bytes) {
    bytes_ = bytes;
    position_ = 0;
  }
  Demuxer* demuxer() const { return demuxer_; }

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  void skipTo(std::size_t position);

  Bytes nextBytes(std::size_t count) {
    if (count > remaining()) throwTruncated();
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }
  std::string_view nextText(std::size_t count) {
    return {reinterpret_cast<char const*>(nextBytes(count).data()), count};
  }

  /// Checks no range: an enumeration reads as whatever number was sent.
  template <Loggable T>
  T next() {
    if constexpr (WireNumber<T>) {
      U8 const* at = nextBytes(sizeof(T)).data();
      return load<T>(at);
    } else if constexpr (std::is_base_of_v<String8, T>) {
      return T(nextText(next<U32>()));
    } else if constexpr (CountedReference<T>) {
      return static_cast<typename T::Referent*>(nextEntity(T::Referent::kivDescriptor));
    } else {
      return T(this, StreamBogon());
    }
  }

  /// Reads a value, and raises the range exception if it may not enter.
  void nextChecked(DataType const& type, void* value) {
    type.read(*this, value);
    if (type.check) type.check(value);
  }
  ArgumentPack nextArguments(std::span<Parameter const> parameters);

  /// What follows the record's length.
  MsgHeader nextHeader() { return headerAt(nextBytes(MsgHeader::wireSize - sizeof(U32)).data()); }

 private:
  friend class Demuxer;

  /// From bytes that `nextBytes` has vouched for. Moves `at` past them.
  template <WireNumber T>
  static T load(U8 const*& at) {
    WireWord<T> word;
    std::memcpy(&word, std::exchange(at, at + sizeof word), sizeof word);
    if constexpr (std::is_same_v<T, bool>) {
      return word != 0;
    } else {
      return std::bit_cast<T>(networkOrder(word));
    }
  }

  /// From the bytes behind a record's length, which the caller has made sure are there.
  static MsgHeader headerAt(U8 const* at) {
    return {load<EntityId>(at), load<AttributeId>(at), load<bool>(at), load<U32>(at),
            load<RecordKind>(at)};
  }

  /// Null for the id 0 and for one that names nothing. An entity that is no `type` is an error.
  Entity* nextEntity(TypeDescriptor const& type);
  [[noreturn]] static void throwTruncated();

  Bytes bytes_;
  std::size_t position_ = 0;
  Demuxer* demuxer_;
};

}  // namespace Kiv::NboAttrLog
