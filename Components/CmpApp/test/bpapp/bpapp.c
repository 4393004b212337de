/* Statements begin with a labelled 5-byte no-operation, where a
 * breakpoint's call fits without splitting an instruction. */
#include "talo4app.h"

/* Every function keeps its frame from its first statement on, as IEC
 * code does: the call stack walks frame pointers. */
#pragma GCC optimize("no-shrink-wrap")

#define STMT(n) __asm__ volatile(".globl stmt_" #n "\nstmt_" #n ":\n\t.byte 0x0f,0x1f,0x44,0x00,0x00\n" ::: "memory")
#define BODY __attribute__((noinline, noclone))

volatile uint32_t first_count, second_count, shared_count, after_count;
volatile uint32_t bits;          /* bit 3 forced; bits 8..15 the second task's counter */
volatile uint32_t prop_instance; /* the property's value */
volatile uint32_t prop_sets;
volatile uint32_t second_shares; /* the second task runs the shared routine too */

BODY void note(uint32_t who) { after_count += who; }

BODY void shared_step(uint32_t who) {
  STMT(s1);
  shared_count++;
  STMT(s2);
  note(who);
  STMT(s3);
}

BODY void first_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  STMT(f1);
  first_count++;
  STMT(f2);
  shared_step(1);
  STMT(f3);
}

BODY void second_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  STMT(g1);
  second_count++;
  __atomic_fetch_add(&bits, 0x100u, __ATOMIC_SEQ_CST);
  STMT(g2);
  if (second_shares) shared_step(2);
}

/* Property functions: the block {instance address, value}. */
BODY void prop_get(void* p) {
  uint32_t* b = (uint32_t*)p;
  b[1] = *(volatile uint32_t*)TALO4_PTR(b[0]);
}
BODY void prop_set(void* p) {
  uint32_t* b = (uint32_t*)p;
  *(volatile uint32_t*)TALO4_PTR(b[0]) = b[1];
  prop_sets++;
}
