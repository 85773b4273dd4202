/*
 * Checks the path's ending before it touches the disk, so a bare ".qxs" or another extension never
 * reaches IsRegularFile.
 */
#include "server/core/label_path.h"

#include <string_view>

#include "platform/system/file_system.h"

bool IsReadableLabelFile(const AnsiString& path) {
  const std::string_view ext = LABEL_FILE_EXTENSION;
  if (path.size() <= ext.size()) return false;
  if (!AnsiSameText(path.substr(path.size() - ext.size()), AnsiString(ext))) return false;
  return IsRegularFile(path);
}
