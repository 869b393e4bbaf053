/*
 * Keeps one generator state for the process, seeded on first use from the random device and the
 * clock. Both Random functions draw from it and advance it, so their calls share one sequence. A
 * fixed seed governs later re-seeds until it is cleared.
 */
#include "platform/SysUtils.h"

#include <chrono>
#include <optional>
#include <random>

namespace prismara {

namespace {

// splitmix64 spreads any seed over the state; xoshiro256** is the generator.
std::uint64_t splitmix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct Generator {
    std::uint64_t s[4]{};
    std::optional<std::uint64_t> fixedSeed;
    std::uint64_t reseeds = 0;

    void seed(std::uint64_t value)
    {
        for (auto& word : s)
            word = splitmix(value);
    }

    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    Generator()
    {
        std::random_device device;
        seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
};

Generator& generator()
{
    static Generator g;
    return g;
}

} // namespace

int Random(int n)
{
    if (n <= 0)
        return 0;
    // The top 32 bits scaled by n: uniform to within 2^-32, and no division.
    const std::uint64_t high = generator().next() >> 32;
    // The product fits 64 bits and its upper half stays below n: high = 0x80000000 with n = 6
    // gives 3.
    return static_cast<int>((high * static_cast<std::uint64_t>(n)) >> 32);
}

double Random()
{
    return static_cast<double>(generator().next() >> 11) * 0x1.0p-53;
}

void Randomize()
{
    Generator& g = generator();
    if (g.fixedSeed) {
        // Seed and re-seed count alone decide the new state, however many numbers were drawn
        // before.
        std::uint64_t x = *g.fixedSeed + 0x632BE59BD9B4E019ULL * ++g.reseeds;
        g.seed(splitmix(x));
        return;
    }
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The draw from the old state lets two calls within one clock tick still get different seeds.
    std::uint64_t x = static_cast<std::uint64_t>(now) ^ (g.next() << 1);
    g.seed(splitmix(x));
}

void SetRandomSeed(std::uint64_t seed)
{
    Generator& g = generator();
    g.fixedSeed = seed;
    g.reseeds = 0;
    g.seed(seed);
}

void ClearRandomSeed()
{
    // The current state stays as it is; the clock comes in at the next Randomize.
    generator().fixedSeed.reset();
}

} // namespace prismara
