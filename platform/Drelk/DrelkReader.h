// How another process reads a table, by its path and without the writer's help:
//
//   Drelk::DrelkReader<Reading> readings("/sensors/readings");
//   if (auto const record = readings.lookup(sensor)) show(record->celsius());
//
// It never shows half a record. Damage raises `Yarvo::CorruptionDetectedException`.
#pragma once

#include <Drelk/Records.h>
#include <Drelk/TableReader.h>
#include <Yarvo/Exception.h>

#include <optional>

namespace Drelk {

template <class R, auto key = &R::key>
class DrelkReader : public Records<R, key>, private TableReader {
 public:
  using Key = typename Records<R, key>::Key;
  using Iterator = Drelk::Iterator<DrelkReader>;

  /// Raises `Yarvo::InvalidInitializeException` if no table is published under `path`.
  explicit DrelkReader(std::string_view path) : TableReader(std::string(path), sizeof(R)) {}

  using TableReader::changes;
  using TableReader::hasWriter;
  using TableReader::members;
  using TableReader::path;
  using TableReader::waitForChange;

  std::optional<R> lookup(Key const& of) const {
    std::optional<R> record(std::in_place);
    Drelk::Key const wanted = this->untyped(of);
    if (TableReader::lookup(wanted, &*record, sizeof(R))) {
      this->check(*this, *record, wanted);
    } else {
      record.reset();
    }
    return record;
  }
  Iterator iterator() const { return Iterator(*this); }

 private:
  friend Iterator;
  void step(auto const& move) const { move(*this); }
};

}  // namespace Drelk
