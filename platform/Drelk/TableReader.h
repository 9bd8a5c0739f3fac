// A read-only view of the table that one writer has published, in whichever process.
//
// It stays with that writer: once the writer has gone, it shows the last records, and a new reader
// is needed to see a successor's.
#pragma once

#include <Drelk/Table.h>

#include <chrono>

namespace Drelk {

class TableReader : public Table {
 public:
  /// Raises `Yarvo::InvalidInitializeException` if no table is published under `path`.
  TableReader(std::string path, std::size_t recordSize);

  bool hasWriter() const { return segment_.hasWriter(); }

  /// Moves with every change, and wraps. Take it before reading, and wait on it afterwards.
  U32 changes() const { return header().changes.load(std::memory_order_acquire); }
  /// Sleeps while `changes()` is `seen`. Answers false if the time is up or the writer has gone.
  bool waitForChange(U32 seen, std::chrono::milliseconds patience) const;
};

}  // namespace Drelk
