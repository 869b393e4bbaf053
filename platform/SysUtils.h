#pragma once
// The silent abort and the process-wide random generator that the engine, the
// effects and the host share.

#include <cstdint>
#include <exception>
#include <stdexcept>

namespace prismara {

// An operation gave up after recording why in its object's fields. It carries no
// text: only the outermost caller shows anything, from those fields.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// A value out of the range an operation accepts, with a text for the user.
class ERangeError : public std::range_error {
public:
    using std::range_error::range_error;
};

// One uniform generator for the whole process. Random(n) is an integer in
// 0..n - 1 (0 when n <= 0), Random() a real in [0, 1).
int Random(int n);
double Random();

// Takes a new seed from the clock. After SetRandomSeed it takes the next seed of
// a fixed sequence instead, so a run with a fixed seed repeats itself exactly
// while every re-seed still gives a new stream.
void Randomize();
void SetRandomSeed(std::uint64_t seed);
// Back to seeding from the clock.
void ClearRandomSeed();

} // namespace prismara
