// One side of the interpolator's paired comparison: side.cpp and the interpolator's sources of one
// build, compiled with -Dorve=orve_A or -Dorve=orve_B so that two builds link into one program
// (run.sh). Included once per side by main.cpp, with `orve` defined to the side's namespace: no
// include guard.
#include <cstdint>

namespace orvo::orve::pair {

// What a sequence's calls did, summed: the interpolator's counters and the outputs' kinds, so that
// a run shows which paths its pictures reached.
constexpr int kCoverageCounts = 18;
extern const char* const kCoverageNames[kCoverageCounts];

// The benchmark's 5,000-draw picture pairs (picture 0 the plain one, 1 with every rigid instance
// turning, 2 the moving camera over the mixed scene), and one Interpolate of it; gives the
// nanoseconds it took.
void* NewBench(int picture, bool checks);
void DeleteBench(void* bench);
uint64_t TimeBench(void* bench);

// A varied sequence of pictures made from `seed`, interpolated and shown as a game would; gives a
// digest of every output (draws, vertices, counters, serials), and adds to `coverage`'s
// kCoverageCounts counts. The verbose text goes to stderr.
uint64_t RunSequence(uint64_t seed, uint64_t* coverage);

}  // namespace orvo::orve::pair
