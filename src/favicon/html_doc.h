#pragma once
// HTML documents parsed with libxml2's HTML parser, as leniently as a
// browser reads them: broken markup is repaired, never refused. The parser
// is never allowed to reach the network or the file system, and libxml2
// writes nothing to standard error.

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>
#include <string_view>

namespace favicon {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using HtmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses markup; charset names its encoding when the answer declared one
// ("" lets the document's own declaration decide). NUL bytes are read as
// blanks. Null only when libxml2
// makes no document at all, as for an empty text. Safe for concurrent use.
HtmlDoc ParseHtml(std::string_view markup, std::string_view charset);

// The next element after node in document order, or null. Walks without
// recursion, so deep nesting costs no stack.
xmlNode* NextElement(xmlNode* node);

// Value of the attribute called name (ASCII lower case), or "".
std::string AttributeValue(xmlNode* element, const char* name);

}  // namespace favicon
