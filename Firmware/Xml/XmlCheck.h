#pragma once
// Shell: XmlCheck "<file>" reads an XML file as the firmware does and
// prints "ok" with its number of elements, or the error with its line and
// column. The error code, 0 when the file reads.

extern "C" int XmlCheck(const char* pcPath);
