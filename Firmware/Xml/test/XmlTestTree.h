#pragma once
// Helpers of the XML tests.
//
// A tree as one string, for comparing trees in tests: a node is its name
// ("?" before a declaration's), its attributes in [] and its entries in
// order in (); a text is '...', a clear {open|value|close}; a value-less
// attribute is its name alone. Byte counts keep unlike trees apart.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "XMLNode.h"
#include "card.h"

namespace xmltest {

inline std::string Counted(const char* pc) {
  if (pc == nullptr) return "~";
  const std::string s = pc;
  return std::to_string(s.size()) + ":" + s;
}

inline std::string Shape(const XMLNode& x) {
  if (x.isEmpty()) return "<empty>";
  std::string s = x.isDeclaration() ? "?" : "";
  s += x.getName() != nullptr ? x.getName() : "#doc";
  if (x.nAttribute() > 0) {
    s += "[";
    for (int i = 0; i < x.nAttribute(); i++) {
      if (i > 0) s += ",";
      const XMLAttribute a = x.getAttribute(i);
      s += a.lpszName;
      if (a.lpszValue != nullptr) s += "=" + std::string(a.lpszValue);
    }
    s += "]";
  }
  const int lOrdered = x.nChildNode() + x.nText() + x.nClear();
  if (lOrdered == 0) return s;
  s += "(";
  for (int i = 0; i < lOrdered; i++) {
    if (i > 0) s += ",";
    const XMLContentEntry e = x.enumContents(x.nAttribute() + i);
    switch (e.etype) {
      case eNodeChild:
        s += Shape(e.child);
        break;
      case eNodeText:
        s += "'" + std::string(e.text) + "'";
        break;
      case eNodeClear:
        s += "{" + std::string(e.clear.lpszOpenTag) + "|" + e.clear.lpszValue + "|" + e.clear.lpszCloseTag + "}";
        break;
      default:
        s += "?!";
        break;
    }
  }
  return s + ")";
}

// The same with every string counted, for trees of arbitrary texts.
inline std::string Exact(const XMLNode& x) {
  if (x.isEmpty()) return "E";
  std::string s = std::string(x.isDeclaration() ? "D" : "N") + Counted(x.getName());
  s += "A" + std::to_string(x.nAttribute());
  for (int i = 0; i < x.nAttribute(); i++)
    s += Counted(x.getAttributeName(i)) + Counted(x.getAttributeValue(i));
  const int lOrdered = x.nChildNode() + x.nText() + x.nClear();
  s += "O" + std::to_string(lOrdered);
  for (int i = 0; i < lOrdered; i++) {
    const XMLContentEntry e = x.enumContents(x.nAttribute() + i);
    if (e.etype == eNodeChild) s += "(" + Exact(e.child) + ")";
    if (e.etype == eNodeText) s += "T" + Counted(e.text);
    if (e.etype == eNodeClear)
      s += "C" + Counted(e.clear.lpszOpenTag) + Counted(e.clear.lpszValue) + Counted(e.clear.lpszCloseTag);
  }
  return s;
}

// A fresh card in a temporary folder for each test.
class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char ac[] = "/tmp/talo4-xml-XXXXXX";
    ASSERT_NE(mkdtemp(ac), nullptr);
    m_dir = ac;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  void Put(const std::string& sName, const std::string& sBytes) {
    std::ofstream(std::filesystem::path(m_dir) / sName, std::ios::binary) << sBytes;
  }
  std::string Get(const std::string& sName) {
    std::ifstream f(std::filesystem::path(m_dir) / sName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void MakeDir(const std::string& sName) { std::filesystem::create_directories(std::filesystem::path(m_dir) / sName); }

  std::string m_dir;
};

}  // namespace xmltest
