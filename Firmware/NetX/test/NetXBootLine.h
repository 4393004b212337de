/*
 * Replaces the boot line by one ending in the given o= field and has it read again; the member
 * initialiser saves the old line before the constructor's body runs, and the destructor restores
 * it.
 */
#pragma once
// The boot line with this other field for a test's lifetime.

#include <gtest/gtest.h>

#include <string>

#include "BootLine.h"
#include "bootLine.h"

class OtherField {
 public:
  explicit OtherField(const char* pcOther) {
    const std::string line = std::string("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=") + pcOther;
    EXPECT_TRUE(host::bootLineSet(line.c_str()));
    CL_BootLine::ReadBootLine();
  }
  ~OtherField() {
    host::bootLineSet(m_saved.c_str());
    CL_BootLine::ReadBootLine();
  }
  OtherField(const OtherField&) = delete;
  OtherField& operator=(const OtherField&) = delete;

 private:
  std::string m_saved = sysBootLine;
};
