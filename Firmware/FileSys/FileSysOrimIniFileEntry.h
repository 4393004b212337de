#pragma once
// One line of the maker's typed ini file:
//
//   ;comment              type 2, written back as it stands
//   [NAME]p0;p1;          type 1, a command with parameters each closed
//                         by ';' (blanks trimmed; text after the last ';'
//                         belongs to no parameter)
//   anything else         type 0, written back as it stands
//
// The parameter slots have a capacity: an index below it that was never
// set reads "", an index at or above it reads "" too; setting one at or
// above it grows the capacity to index + capacity + 10.

#include <string>
#include <vector>

class CL_FileSysOrimIniFileEntry {
 public:
  static constexpr int kTypeOther = 0;
  static constexpr int kTypeCommand = 1;
  static constexpr int kTypeComment = 2;
  static constexpr int kGrowth = 10;

  // Parses the line (without its line end); a capacity below 1 is 1.
  CL_FileSysOrimIniFileEntry(const char* pcLine, int lParameterCapacity);

  int GetEntryType() const { return m_lEntryType; }
  // "[NAME]" with its brackets; "" for other types.
  const char* GetCommand() const { return m_sCommand.c_str(); }
  const char* GetFullEntry() const { return m_sFullEntry.c_str(); }
  // Replaces the text only; type, command and parameters stay.
  void SetFullEntry(const char* pcText);
  // The highest index set + 1, so at least 1.
  int CountParameters() const { return m_lHighestIndex + 1; }
  // "" below 0, at or above the capacity, or for a slot never set.
  const char* GetParameter(int lIndex) const;
  // Stores Trim(value); a negative index is ignored, and so is an index
  // whose slots the heap cannot hold.
  void SetParameter(int lIndex, const char* pcValue);
  int GetCapacity() const { return m_lCapacity; }
  // Without blanks (the space only) at both ends; blanks only stay.
  static std::string Trim(const std::string& s);

 private:
  std::string m_sCommand;
  // Only the slots up to the highest one set are held; the capacity is
  // a number, so a large one costs nothing until it is used.
  std::vector<std::string> m_vParameter;
  std::string m_sFullEntry;
  int m_lEntryType = kTypeOther;
  int m_lCapacity = 1;
  int m_lHighestIndex = 0;
};
