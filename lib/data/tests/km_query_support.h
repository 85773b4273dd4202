#pragma once
// SQLite databases in a temporary folder for the query tests, reached
// through the concrete link.
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "lib/data/km_query.h"
#include "lib/db/client_link.h"
#include "platform/rtl/conversions.h"

struct QueryTempDir {
  QueryTempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path = std::filesystem::temp_directory_path() / ("qx_query_" + std::to_string(rd()));
      if (std::filesystem::create_directory(path)) return;
    }
    throw std::runtime_error("no temporary folder");
  }
  ~QueryTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const char* name) const { return (path / name).string(); }
  std::filesystem::path path;
};

inline std::unique_ptr<TMClientLink> ConnectSQLite(const std::string& file) {
  auto link = std::make_unique<TMClientLink>(nullptr);
  link->OnBeforeConnect.Code = [file](TMCustomDBLink*, AnsiString& a, AnsiString&) { a = file; };
  link->SetConnected(true);
  return link;
}

// A query over the link with the given text, not yet open.
inline std::unique_ptr<TKMQuery> MakeQuery(TMCustomDBLink* link, const AnsiString& sql, bool cached) {
  auto q = std::make_unique<TKMQuery>(nullptr);
  q->SetLink(link);
  q->SQL()->SetText(sql);
  q->SetCachedUpdates(cached);
  return q;
}

inline int ScalarInt(TMClientLink& link, const AnsiString& sql) {
  TMClientResultSet r(&link, nullptr);
  r.Open(sql, nullptr);
  return r.GetColumnInteger(0);
}
