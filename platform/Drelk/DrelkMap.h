// A table as its writing process sees it: typed, with a writer that can be replaced.
//
// Damage goes to the corruption handler. If that returns, a walk ends, and any other operation
// raises `Yarvo::AssertException`.
#pragma once

#include <Drelk/DrelkWriter.h>
#include <Drelk/Records.h>
#include <Yarvo/Exception.h>

#include <functional>
#include <memory>

namespace Drelk {

/// The part that does not depend on the record type.
class DrelkMapBase {
 public:
  using CorruptionHandler = std::function<void(std::string const& msg)>;

  DrelkWriter& writer() { return *writer_; }
  DrelkWriter const& writer() const { return *writer_; }
  /// Starts anew, with an empty table that is published under `path`. If that is refused, or a
  /// direct write is open, nothing changes.
  void share(std::string path);

  /// With none, damage is reported as `Kiv::reportCurrentException` does.
  void corruptionHandlerIs(CorruptionHandler handler) { handler_ = std::move(handler); }
  void corruptionDetected(std::string const& msg) const;

 protected:
  /// The table starts in this process's own memory.
  DrelkMapBase(std::string path, std::size_t recordSize);
  ~DrelkMapBase() = default;

  decltype(auto) safely(char const* name, auto const& operation) const {
    try {
      return operation();
    } catch (Yarvo::CorruptionDetectedException const& damage) {
      giveUp(name, damage);
    }
  }
  void step(auto const& move) const {
    try {
      move(writer());
    } catch (Yarvo::CorruptionDetectedException const& damage) {
      corruptionDetected(damage.msg());
    }
  }

 private:
  [[noreturn]] void giveUp(char const* operation, Yarvo::Exception const& damage) const;

  std::size_t recordSize_;
  std::unique_ptr<DrelkWriter> writer_;
  CorruptionHandler handler_;
};

template <class R, auto key>
class DrelkMap : public DrelkMapBase, public Records<R, key> {
 public:
  using Key = typename Records<R, key>::Key;
  using Iterator = Drelk::Iterator<DrelkMap>;

  explicit DrelkMap(std::string path) : DrelkMapBase(std::move(path), sizeof(R)) {}

  U32 size() const {
    return safely("size", [&] { return writer().members(); });
  }
  /// The record in its place, until the next change; null if there is none.
  R const* safeLookup(Key const& of) const {
    return static_cast<R const*>(
        safely("safeLookup", [&] { return writer().stored(this->untyped(of)); }));
  }
  Iterator iterator(Kiv::PtrInterface const* owner = nullptr) const {
    return Iterator(*this, owner);
  }
  Iterator iteratorAt(Key const& of) const { return Iterator(*this, of); }

  void safeWrite(R const& record) {
    safely("safeWrite", [&] { writer().write(untypedKeyOf(record), &record, sizeof(R)); });
  }
  bool safeRemove(Key const& of, R& removed) {
    return safely("safeRemove", [&] { return writer().remove(this->untyped(of), &removed); });
  }

  /// The record of that key, or a new one, to be changed in place and then committed.
  R* directWrite(Key const& of) {
    R const initial(of);
    return static_cast<R*>(
        safely("directWrite", [&] { return writer().directWrite(this->untyped(of), &initial); }));
  }
  /// `record` only names the key. Unless that is the open one, and the open record still has it,
  /// `Yarvo::AssertException` is raised and the direct write stays open.
  void directCommit(R const* record) {
    auto const* const open = static_cast<R const*>(writer().directRecord());
    if (!record || this->keyOf(*record) != this->keyOf(*open)) {
      throw Yarvo::AssertException("DrelkMap::directCommit() of another record than the open one");
    }
    safely("directCommit", [&] { writer().directCommit(untypedKeyOf(*open)); });
  }

 private:
  friend Iterator;
  static Drelk::Key untypedKeyOf(R const& record) {
    return DrelkMap::untyped(DrelkMap::keyOf(record));
  }
};

}  // namespace Drelk
