#include "favicon/html_doc.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

namespace favicon {
namespace {

void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlError*) {}

// libxml2 keeps its error handlers per thread: the defaults cover threads
// made later, the per-thread calls the one parsing now.
void PrepareLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlThrDefSetGenericErrorFunc(nullptr, Silent);
    xmlThrDefSetStructuredErrorFunc(nullptr, SilentStructured);
  });
  xmlSetGenericErrorFunc(nullptr, Silent);
  xmlSetStructuredErrorFunc(nullptr, SilentStructured);
}

// No HTML_PARSE_NOENT or DTD loading: entities are never fetched.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | HTML_PARSE_NOBLANKS;

}  // namespace

HtmlDoc ParseHtml(std::string_view markup, std::string_view charset) {
  PrepareLibxml();
  if (markup.empty() || markup.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  // libxml2 takes a NUL byte for the end of the text; browsers read on.
  std::string without_nul;
  if (markup.find('\0') != std::string_view::npos) {
    without_nul = markup;
    std::replace(without_nul.begin(), without_nul.end(), '\0', ' ');
    markup = without_nul;
  }
  const std::string encoding(charset);
  return HtmlDoc(htmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr,
                                encoding.empty() ? nullptr : encoding.c_str(), kParseOptions));
}

xmlNode* NextElement(xmlNode* node) {
  while (node != nullptr) {
    xmlNode* next = nullptr;
    if (node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
      next = node->children;
    } else {
      // Up until a sibling follows.
      while (node != nullptr && node->next == nullptr) {
        node = node->parent;
        if (node != nullptr && node->type == XML_DOCUMENT_NODE) return nullptr;
        if (node != nullptr && node->type == XML_HTML_DOCUMENT_NODE) return nullptr;
      }
      if (node == nullptr) return nullptr;
      next = node->next;
    }
    node = next;
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}

std::string AttributeValue(xmlNode* element, const char* name) {
  for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
    if (attr->name == nullptr || xmlStrcasecmp(attr->name, BAD_CAST name) != 0) continue;
    xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
    std::string out = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
  }
  return "";
}

}  // namespace favicon
