// The output of the attribute log: whole records, waiting for whatever takes bytes.
//
// A record is only begun while less than the capacity is waiting, so the buffer never holds more
// than its capacity and one record.
#pragma once

#include <Kiv/attrlog/FixedForm.h>
#include <Kiv/attrlog/Wire.h>

#include <cstring>
#include <memory>

namespace Kiv::NboAttrLog {

class Out : public PtrInterface {
 public:
  static constexpr std::size_t defaultCapacity = std::size_t{64} << 10;

  /// Takes back all that was written in its scope, unless it is kept.
  class AllOrNothing {
   public:
    explicit AllOrNothing(Out& out) : out_(out), start_(out.size()) {}
    AllOrNothing(AllOrNothing const&) = delete;
    AllOrNothing& operator=(AllOrNothing const&) = delete;
    ~AllOrNothing() {
      if (!kept_) out_.end_ = out_.begin_ + start_;
    }
    void keep() { kept_ = true; }

   protected:
    Out& out_;
    std::size_t start_;

   private:
    bool kept_ = false;
  };

  /// A record goes out whole, on `commit`, or not at all.
  class Record : private AllOrNothing {
   public:
    Record(Out& out, MsgHeader const& header) : AllOrNothing(out) {
      storeHeader(out.extend(MsgHeader::wireSize), 0, header);
    }
    void commit() {
      std::size_t const length = out_.size() - start_;
      if (length > maxRecordSize) throwRangeException("attribute-log record too long");
      store(out_.begin_ + start_, static_cast<U32>(length));
      keep();
    }
  };

  /// A whole record of a bool or an unsigned integer of `size` bytes, the commonest of all. It is
  /// the record that `Record` makes of a header with that size and of the number alone.
  void putNumberRecord(EntityId entity, AttributeId attribute, U8 size, void const* number) {
    std::size_t const length = MsgHeader::wireSize + size;
    U8* const at = storeHeader(extend(length), length, {entity, attribute, false, size});
    switch (size) {
      case sizeof(U8):
        return storeFrom<U8>(at, number);
      case sizeof(U16):
        return storeFrom<U16>(at, number);
      case sizeof(U32):
        return storeFrom<U32>(at, number);
      default:
        return storeFrom<U64>(at, number);
    }
  }

  /// A whole record of a value whose form is fixed, behind its key if that travels apart. It is
  /// the record that `Record` makes of the same.
  void putFixedRecord(EntityId entity, FixedRoad const& road, void const* key, void const* value) {
    std::size_t const length = MsgHeader::wireSize + road.wireSize();
    U8* at = storeHeader(extend(length), length, {entity, road.attribute->id});
    if (road.key) {
      road.key->write(at, key);
      at += road.key->wireSize();
    }
    road.value.write(at, value);
  }

  /// An output on its own can hold values, but no entity: that takes a `Demuxer`.
  explicit Out(std::size_t capacity = defaultCapacity);

  /// The bytes that wait to be sent. Writing anything invalidates them.
  Bytes pending() const { return {begin_, end_}; }
  /// Drops that many from their front.
  void consume(std::size_t count);

  bool hasSufficientBuffer() const { return size() < capacity_; }
  /// The length at which a text is cut into another record.
  std::size_t maxMessageSize() const;

  /// Null once it is gone, and for an output on its own.
  Demuxer* demuxer() const { return demuxer_; }
  /// The input of the same connection, or null.
  Ptr<In> reverseLog() const;

  void putBytes(void const* bytes, std::size_t count) {
    if (count) std::memcpy(extend(count), bytes, count);
  }

  /// A reference raises `EntityIdUnavailableException` if the peer could not resolve it.
  template <Loggable T>
  void put(T const& value) {
    if constexpr (WireNumber<T>) {
      store(extend(sizeof(T)), value);
    } else if constexpr (std::is_base_of_v<String8, T>) {
      put(static_cast<U32>(value.size()));
      putBytes(value.c_str(), value.size());
    } else if constexpr (CountedReference<T>) {
      putReference(value.ptr());
    } else {
      value.kivWrite(*this);
    }
  }

 private:
  friend class Demuxer;

  template <WireNumber T>
  static U8* store(U8* at, T number) {
    auto const word = networkOrder(std::bit_cast<WireWord<T>>(number));
    std::memcpy(at, &word, sizeof word);
    return at + sizeof word;
  }

  /// Answers where the value starts. A length of 0 is filled in later.
  static U8* storeHeader(U8* at, std::size_t length, MsgHeader const& header) {
    at = store(at, static_cast<U32>(length));
    at = store(at, header.entityId);
    at = store(at, header.attributeId);
    at = store(at, header.variableSize);
    at = store(at, header.valueSize);
    at = store(at, header.kind);
    return store(at, U8{0});
  }

  template <WireNumber T>
  static void storeFrom(U8* at, void const* value) {
    T number;
    std::memcpy(&number, value, sizeof number);
    store(at, number);
  }

  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  U8* extend(std::size_t count) {
    if (count > static_cast<std::size_t>(limit_ - end_)) makeRoom(count);
    return std::exchange(end_, end_ + count);
  }
  void makeRoom(std::size_t count);
  void putReference(Entity const* entity);

  std::size_t capacity_;
  std::unique_ptr<U8[]> buffer_;
  U8* begin_ = nullptr;
  U8* end_ = nullptr;
  U8* limit_ = nullptr;
  Demuxer* demuxer_ = nullptr;
};

/// Appends a value's attribute-log form, without a header.
template <Loggable T>
Ptr<Out> const& operator<<(Ptr<Out> const& out, T const& value) {
  out->put(value);
  return out;
}

}  // namespace Kiv::NboAttrLog
