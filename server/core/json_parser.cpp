/*
 * Both Init overloads first reset the error members and the two containers, then walk the document
 * from its root into valueMap and keyList; one parses the text itself under the limits, the other
 * takes a document already read. Lookups use only these copies, so the document need not outlive
 * Init.
 */
#include "server/core/json_parser.h"

bool JSONParser::Init(const AnsiString& text) {
  errorPos = npos;
  errorDesc.clear();
  errorLine = 0;
  valueMap.clear();
  keyList.clear();

  TJsonDocument doc;
  doc.SetLimits(MAX_DEPTH, MAX_VALUES);
  if (!doc.Parse(text)) {
    if (doc.HasError()) {
      errorPos = doc.ErrorPosition();
      errorDesc = doc.ErrorDescription();
      errorLine = doc.ErrorLine();
    }
    return false;
  }
  fillMap(doc, TJsonDocument::Root());
  return true;
}

bool JSONParser::Init(const TJsonDocument& doc) {
  errorPos = npos;
  errorDesc.clear();
  errorLine = 0;
  valueMap.clear();
  keyList.clear();
  if (doc.Empty()) {
    if (doc.HasError()) {
      errorPos = doc.ErrorPosition();
      errorDesc = doc.ErrorDescription();
      errorLine = doc.ErrorLine();
    }
    return false;
  }
  fillMap(doc, TJsonDocument::Root());
  return true;
}

void JSONParser::fillMap(const TJsonDocument& doc, std::size_t node) {
  // The subtree is a contiguous range in document order, so one pass over it
  // meets every node in the order a depth-first walk would.
  const std::size_t end = doc.SubtreeEnd(node);
  keyList.reserve(keyList.size() + (end - node));
  valueMap.reserve(valueMap.size() + (end - node));
  for (std::size_t n = node; n < end; ++n) {
    keyList.emplace_back(doc.Name(n));
    // For {"a":{"b":1},"b":2} keyList becomes "", a, b, b and getValue("b") gives "1". Scalars in
    // arrays share the empty name, so only the first is kept.
    if (!doc.IsContainer(n)) valueMap.try_emplace(keyList.back(), doc.Text(n));  // never replaces
  }
}

AnsiString JSONParser::getValue(const AnsiString& name) const {
  auto it = valueMap.find(name);
  return it == valueMap.end() ? AnsiString() : it->second;
}

// Scans keyList because valueMap lacks objects and arrays and matches letter case.
bool JSONParser::getKey(const AnsiString& name) const {
  for (const AnsiString& key : keyList)
    if (AnsiSameText(key, name)) return true;
  return false;
}
