// The attribute log's bytes, written and read by hand, for tests that play one end of a connection.
#pragma once

#include <Lag/HwLag.h>
#include <support/Link.h>
#include <support/Support.h>

#include <sstream>

namespace Records {

namespace Hw = Hardware::Lag;
using Kiv::NboAttrLog::Demuxer;
using Kiv::NboAttrLog::Role;
using Flags = Demuxer::Flags;
using Texts = std::vector<std::string>;

// Bytes are spelled in hexadecimal. Blanks between them mean nothing.
inline std::string const ethernet1 = "1000000010000000 ";
inline std::string const ethernet2 = "1000000020000000 ";
inline std::string const channel1 = "2000000010000000 ";
inline std::string const channel2 = "2000000020000000 ";

inline std::string packed(std::string hex) {
  std::erase(hex, ' ');
  return hex;
}

inline std::vector<Kiv::U8> bytesOf(std::string const& spaced) {
  std::string const hex = packed(spaced);
  std::vector<Kiv::U8> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    bytes.push_back(static_cast<Kiv::U8>(std::stoul(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string hexOf(Kiv::NboAttrLog::Bytes bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex(2 * bytes.size(), '0');
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    hex[2 * at] = digits[bytes[at] >> 4];
    hex[2 * at + 1] = digits[bytes[at] & 0xf];
  }
  return hex;
}

inline std::string u32(Kiv::U32 number) { return Kiv::format("%08x ", number).c_str(); }
inline std::string u64(Kiv::U64 number) { return Kiv::format("%016llx ", number).c_str(); }
inline std::string text(std::string_view letters) {
  return u32(static_cast<Kiv::U32>(letters.size())) +
         hexOf({reinterpret_cast<Kiv::U8 const*>(letters.data()), letters.size()});
}

inline std::string record(Kiv::EntityId entity, Kiv::AttributeId attribute,
                          std::string const& payload, Kiv::U32 kind = 0) {
  return packed(u32(static_cast<Kiv::U32>(26 + packed(payload).size() / 2)) + u64(entity) +
                u32(static_cast<Kiv::U32>(attribute)) + "01" + u32(0) + u32(kind) + "00" + payload);
}

inline std::string creation(std::string_view type, std::string const& key, Kiv::EntityId id) {
  return record(1, 136, "01" + text(type) + key + u64(id));
}

inline std::string child(Kiv::EntityId owner, Kiv::AttributeId attribute, std::string const& key,
                         Kiv::EntityId id) {
  return record(owner, attribute, key + u64(id), 151);
}

inline std::string marker(Kiv::EntityId entity, Kiv::AttributeId attribute, Kiv::U32 type,
                          std::string const& key = "") {
  return record(entity, attribute, u32(type) + key, 150);
}

/// The records that `bytes` holds, the last of them perhaps cut short.
inline Texts recordsIn(Kiv::NboAttrLog::Bytes bytes) {
  Texts records;
  while (!bytes.empty()) {
    std::size_t const length =
        std::min<std::size_t>(Kiv::NboAttrLog::In(bytes).next<Kiv::U32>(), bytes.size());
    records.push_back(hexOf(bytes.first(length)));
    bytes = bytes.subspan(length);
  }
  return records;
}

/// Takes the records that are in the output now.
inline Texts takeWritten(Demuxer& from) {
  Texts records = recordsIn(from.out()->pending());
  from.out()->consume(from.out()->pending().size());
  return records;
}

/// Takes all records that `from` has to send.
inline Texts takeAll(Demuxer& from) {
  Texts records;
  while (from.hasOutput()) {
    from.flush();
    for (std::string const& taken : takeWritten(from)) records.push_back(taken);
  }
  return records;
}

/// Hands a whole record to its accessor in answering mode.
inline void ask(Demuxer& demuxer, std::string const& hex) {
  auto const bytes = bytesOf(hex);
  auto const in = Kiv::make<Kiv::NboAttrLog::In>(bytes, &demuxer);
  in->next<Kiv::U32>();
  auto const header = in->nextHeader();
  demuxer.reactor(header.entityId)->handleAttrDeserialization(header.attributeId, {}, 0, in);
}

/// The names of a collection's keys, sorted.
template <class Iterator>
Texts keysOf(Iterator const& elements) {
  Texts keys;
  for (auto const& element : elements)
    keys.push_back((std::ostringstream() << element.key()).str());
  std::sort(keys.begin(), keys.end());
  return keys;
}

/// An observer that runs a function on each change.
class Reaction : public Kiv::Entity::NotifieeConst {
 public:
  explicit Reaction(std::function<void()> react) : react_(std::move(react)) {}

 private:
  void kivOnChange(Kiv::Attribute const&, void const*) override { react_(); }
  std::function<void()> react_;
};

}  // namespace Records
