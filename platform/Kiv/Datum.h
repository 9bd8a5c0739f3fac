// One value of a type that is known only at run time. It lives where the datum does.
#pragma once

#include <Kiv/Descriptor.h>

#include <cstddef>
#include <vector>

namespace Kiv {

class Datum {
 public:
  static constexpr std::size_t capacity = 64;

  /// The type's default value.
  explicit Datum(DataType const& type) : type_(&type) { type.construct(bytes_); }
  Datum(DataType const& type, void const* value) : Datum(type) { type.assign(bytes_, value); }
  Datum(Datum const& other) : Datum(*other.type_, other.bytes_) {}
  Datum& operator=(Datum const&) = delete;
  ~Datum() {
    if (type_->destroy) type_->destroy(bytes_);
  }

  DataType const& type() const { return *type_; }
  void* data() { return bytes_; }
  void const* data() const { return bytes_; }
  PtrInterface* referent() const { return type_->referent(bytes_); }

  // These let data of one type be the keys of a hash map.
  bool operator==(Datum const& other) const { return type_->equal(bytes_, other.bytes_); }
  bool operator<(Datum const& other) const { return type_->before(bytes_, other.bytes_); }
  U32 hash() const { return type_->hash(bytes_); }

 private:
  DataType const* type_;
  alignas(8) std::byte bytes_[capacity];
};

/// The arguments of a call, each at its default value until it is filled in.
class ArgumentPack {
 public:
  explicit ArgumentPack(std::span<Parameter const> parameters) {
    values_.reserve(parameters.size());
    for (Parameter const& parameter : parameters) {
      addresses_.push_back(values_.emplace_back(*parameter.type).data());
    }
  }
  ArgumentPack(ArgumentPack&&) = default;

  Datum& operator[](std::size_t index) { return values_[index]; }
  Arguments addresses() const { return addresses_.data(); }

 private:
  std::vector<Datum> values_;
  std::vector<void const*> addresses_;
};

}  // namespace Kiv
