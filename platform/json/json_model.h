#pragma once
// A general JSON object model for code that walks a document's structure:
// objects keep their members in document order. Reads UTF-8; bad input gives
// nothing and raises nothing. Where a name repeats inside one object the
// model keeps one member; TJsonDocument (json_reader.h) keeps them all.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

std::optional<nlohmann::ordered_json> JsonParseModel(std::string_view utf8);
