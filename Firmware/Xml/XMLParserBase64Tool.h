#pragma once
// Base64 (standard alphabet, '=' padding) for binary data carried as XML
// element text. Results live in the tool's own buffer, valid until the
// next call on the same tool or its destruction; a tool belongs to one
// task at a time.

#include <cstddef>

// Results of parsing, writing and the base64 codec.
enum XMLError {
  eXMLErrorNone = 0,
  eXMLErrorMissingEndTag = 1,
  eXMLErrorNoXMLData = 2,
  eXMLErrorFirstNotStartTag = 3,
  eXMLErrorMissingTagName = 4,
  eXMLErrorMissingEndTagName = 5,
  eXMLErrorUnmatchedQuote = 6,
  eXMLErrorUnmatchedEndTag = 7,
  eXMLErrorUnmatchedClearTag = 8,
  eXMLErrorUnexpectedToken = 9,
  eXMLErrorInvalidTag = 10,
  eXMLErrorNoElements = 11,
  eXMLErrorFileNotFound = 12,
  eXMLErrorFirstTagNotFound = 13,
  eXMLErrorUnknownCharacterEntity = 14,
  eXMLErrorCharConversion = 15,
  eXMLErrorCannotOpenWriteFile = 16,
  eXMLErrorCannotWriteFile = 17,
  eXMLErrorBase64DataSizeIsNotMultipleOf4 = 18,
  eXMLErrorBase64DecodeIllegalCharacter = 19,
  eXMLErrorBase64DecodeTruncatedData = 20,
  eXMLErrorBase64DecodeBufferTooSmall = 21,
};

class XMLParserBase64Tool {
 public:
  XMLParserBase64Tool() = default;
  ~XMLParserBase64Tool();
  XMLParserBase64Tool(const XMLParserBase64Tool&) = delete;
  XMLParserBase64Tool& operator=(const XMLParserBase64Tool&) = delete;

  // Characters (with terminator room) that encode needs for lLength bytes;
  // formatted adds one line end per 54 bytes.
  static int encodeLength(int lLength, char formatted = 0);
  // The text in the tool's buffer; null when the buffer cannot be had.
  // With formatted a line end follows every 72 characters.
  char* encode(const unsigned char* pucData, int lLength, char formatted = 0);
  // Bytes the text decodes to; 0 with error 19 for an illegal character,
  // warning 18 when the significant characters are not a multiple of 4.
  static int decodeSize(const char* pcData, XMLError* pError = nullptr);
  // Into the caller's buffer of lLength bytes: 2 complete, 1 complete
  // with a truncation warning, 0 failed.
  static unsigned char decode(const char* pcData, unsigned char* pucOut, int lLength, XMLError* pError = nullptr);
  // Into the tool's buffer, *plSize the byte count; null on failure.
  unsigned char* decode(const char* pcData, int* plSize = nullptr, XMLError* pError = nullptr);

  // Enlarges the buffer to at least lSize bytes, never shrinks it; null
  // when it cannot be had.
  void* alloc(int lSize);
  void freeBuffer();

 private:
  void* m_pBuffer = nullptr;
  int m_lBufferSize = 0;
};
