/*
 * Turns text into an ordered JSON tree, mapping a discarded parse or a thrown exception to
 * nullopt.
 */
#include "platform/json/json_model.h"

std::optional<nlohmann::ordered_json> JsonParseModel(std::string_view utf8) {
  try {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(utf8, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
  } catch (...) {
    return std::nullopt;
  }
}
