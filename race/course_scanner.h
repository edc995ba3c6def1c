#pragma once
// Formatted scanning of one UTF-16 course text line, independent of the locale.
#include <cstdint>

// One field of a line: a 32-bit float ("%f") or a 32-bit integer ("%d").
struct CourseField {
  enum Type { Float, Int } type;
  void* target;  // float* or int32_t*
};
inline CourseField FloatField(float* target) { return {CourseField::Float, target}; }
inline CourseField IntField(int32_t* target) { return {CourseField::Int, target}; }

// Stores the fields in order up to the first that does not match; returns how many were
// stored. White space separates fields. A float is a decimal number with optional sign,
// fraction and exponent and must be finite; an integer must fit 32 bits. The line ends at
// its terminating zero or after maxUnits units.
int ScanCourseLine(const char16_t* line, int maxUnits, const CourseField* fields, int fieldCount);
