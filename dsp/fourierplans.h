#pragma once
// The FFTW plans of the spectrum transforms, one per length and kind for the
// whole process, and the planner's wisdom kept between runs.
//
// A plan asked for the first time is made at once with the planner's time
// capped, so a start never stalls for long; such a plan can be a good deal
// slower than the best (about a third at 2^16 points). While a wisdom
// folder is set, a planner thread of its own then plans the same transform
// again without the cap and puts that plan in its place: the transforms
// pick it up at their next frame. The wisdom is written after each such
// plan and read at start, so the next run has the good plans at once.
#include <cstdint>
#include <functional>
#include <string>

namespace fourierplans {

enum class Kind { ComplexDouble, ComplexSingle, RealDouble };

// The plan of an n-point forward transform (out of place, on arrays
// aligned as FFTW allocates them): the cached one, else made now.
void* plan(int n, Kind kind);
// The cached plan, never planning (null when there is none).
void* cached(int n, Kind kind);
// Bumped each time a plan in the cache was replaced by a better one.
uint64_t generation();
// Whether the cached plan was made without the time cap (or from wisdom).
bool refined(int n, Kind kind);

// The wisdom files in folder (created when missing): "fftw.wisdom" (double
// precision) and "fftwf.wisdom" (single). Both are read now; one that is
// damaged is ignored with a line to log. Every plan the planner thread
// makes rewrites them, atomically. "" stops the refining (plans made
// meanwhile stay in force).
void keepWisdomIn(const std::string& folder);
// Waits until the planner thread has planned every transform asked for.
void waitRefined();

}  // namespace fourierplans
