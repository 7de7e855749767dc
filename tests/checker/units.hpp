#pragma once

#include <cstddef>

struct AllocationRecord;
struct AllocationRegistry;

// Another source file with its own copy of the checker.
void *other_unit_make(size_t size, unsigned *line);
void other_unit_release(void *pointer);
AllocationRegistry *other_unit_registry();
const AllocationRecord *other_unit_find(const void *pointer);

// Two more copies that only forked children may call: their first use, and so the creation or
// the finding of the registry, then happens in the child.
AllocationRegistry *fresh_a_registry();
void *fresh_a_make(size_t size);
AllocationRegistry *fresh_b_registry();
void fresh_b_release(void *pointer);

// A source file that does not include the checker at all.
void *plain_unit_make(size_t size);
void plain_unit_release(void *pointer);

// Makes a call and notes the line it is written on, the line the checker reports for it.
#define AT_LINE(line, call) ((line) = __LINE__, (call))
