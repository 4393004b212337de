/*
 * Parses one XML file and prints either the first error with its place or the number of elements,
 * which it gets by walking the returned tree with a stack of handles.
 */
#include "XmlCheck.h"

#include <cstdio>
#include <vector>

#include "XMLNode.h"

namespace {

// Elements of the tree, declarations left out; without recursion.
int CountElements(const XMLNode& xRoot) {
  int n = 0;
  std::vector<XMLNode> vecTodo{xRoot};
  while (!vecTodo.empty()) {
    XMLNode x = vecTodo.back();
    vecTodo.pop_back();
    // A node without a name is walked through for its children but not counted itself.
    if (x.getName() != nullptr && !x.isDeclaration()) n++;
    for (int i = 0; i < x.nChildNode(); i++) vecTodo.push_back(x.getChildNode(i));
  }
  return n;
}

}  // namespace

int XmlCheck(const char* pcPath) {
  if (pcPath == nullptr) {
    printf("XmlCheck \"<file>\"\n");
    return -1;
  }
  XMLResults r = {eXMLErrorNone, 0, 0};
  XMLNode x = XMLNode::parseFile(pcPath, nullptr, &r);
  if (r.error != eXMLErrorNone) {
    printf("error %d at line %d, column %d: %s\n", r.error, r.nLine, r.nColumn, XMLNode::getError(r.error));
    return r.error;
  }
  printf("ok, %d elements\n", CountElements(x));
  return 0;
}
