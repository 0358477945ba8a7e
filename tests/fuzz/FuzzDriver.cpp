// Runs a fuzz target without libFuzzer: replays every input of the given
// corpus folders, then mutates them at random until the time is up. Built with
// GCC's sanitizers in CI; a fault aborts with the input that caused it saved.
//
//   brandle_fuzz_<target> [--seconds S] [--seed N] folder...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Stands in for the fuzzing engine around the one entry point declared here, which the linked
// target defines. Corpus files are loaded into memory and each goes through runOne, followed by an
// empty input. After that a loop lets mutate derive a new input from a corpus entry or from its
// own previous result, and runOne hands it to the target. The return value is ignored, so a target
// reports a fault only by ending the process, which leaves the current input on disk.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t maxInputSize = 64 * 1024;

Bytes readFile (const std::filesystem::path& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// What the input being run is, so that a crash leaves it behind to replay.
void keepCurrent (const Bytes& input)
{
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the target runs. Truncating keeps the tail of a longer earlier input out of the file.
    std::ofstream ("fuzz-current-input.bin", std::ios::binary | std::ios::trunc)
        .write (reinterpret_cast<const char*> (input.data()), (std::streamsize) input.size());
}

void runOne (const Bytes& input)
{
    keepCurrent (input);
    LLVMFuzzerTestOneInput (input.data(), input.size());
}

// Takes the input by value, so corpus entries stay unchanged and the caller may assign the result
// to the very object it passed in.
Bytes mutate (Bytes input, const std::vector<Bytes>& corpus, std::mt19937& random)
{
    const auto below = [&] (std::size_t n) { return n == 0 ? std::size_t (0) : std::size_t (random() % n); };
    for (int edits = 1 + int (random() % 4); edits > 0; --edits)
    {
        switch (random() % 6)
        {
            case 0: // flip a bit
                if (! input.empty())
                    input[below (input.size())] ^= std::uint8_t (1u << (random() % 8));
                break;
            case 1: // a random byte, or an interesting one
            {
                static const std::uint8_t interesting[] = { 0, 1, 0x7f, 0x80, 0xff, '<', '>', '"', '/', '=' };
                if (! input.empty())
                    input[below (input.size())] = random() % 2 ? std::uint8_t (random())
                                                                : interesting[random() % std::size (interesting)];
                break;
            }
            case 2: // insert bytes
                // Inserts one to eight copies of a single byte. The position may be the end, so
                // this edit also works on an empty input.
                input.insert (input.begin() + (std::ptrdiff_t) below (input.size() + 1), 1 + below (8),
                              std::uint8_t (random()));
                break;
            case 3: // erase a range
                if (! input.empty())
                {
                    const auto at = below (input.size());
                    // The length stays within what follows the start: with 10 bytes and a start of
                    // 7, the limit is min(16, 3) = 3, so 1 to 3 bytes go.
                    const auto n = 1 + below (std::min<std::size_t> (16, input.size() - at));
                    input.erase (input.begin() + (std::ptrdiff_t) at, input.begin() + (std::ptrdiff_t) (at + n));
                }
                break;
            case 4: // repeat a range
                if (! input.empty())
                {
                    const auto at = below (input.size());
                    const auto n = 1 + below (std::min<std::size_t> (64, input.size() - at));
                    // Copied out first, because a vector must not insert from iterators into
                    // itself.
                    const Bytes range (input.begin() + (std::ptrdiff_t) at, input.begin() + (std::ptrdiff_t) (at + n));
                    input.insert (input.begin() + (std::ptrdiff_t) below (input.size() + 1), range.begin(), range.end());
                }
                break;
            default: // splice in part of another input
                if (! corpus.empty())
                {
                    const auto& other = corpus[below (corpus.size())];
                    if (! other.empty())
                    {
                        const auto from = below (other.size());
                        const auto at = below (input.size() + 1);
                        input.insert (input.begin() + (std::ptrdiff_t) at, other.begin() + (std::ptrdiff_t) from,
                                      other.end());
                    }
                }
                break;
        }
    }
    // Results feed later mutations, so without this cap repeats and splices could grow them on and
    // on. Corpus files are replayed at full length.
    if (input.size() > maxInputSize)
        input.resize (maxInputSize);
    return input;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 0.0;
    unsigned seed = 1;
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option given last, without its value, falls through to the folder test and normally
        // ends in the usage message.
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = (unsigned) std::atol (argv[++i]);
        else if (std::filesystem::is_directory (arg))
            folders.emplace_back (arg);
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--seed N] corpus-folder...\n", argv[0]);
            return 2;
        }
    }

    std::vector<Bytes> corpus;
    for (const auto& folder : folders)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator (folder))
            if (entry.is_regular_file())
                files.push_back (entry.path());
        // Directory order is unspecified; sorting keeps the corpus indices stable, so that a seed
        // picks the same entries again.
        std::sort (files.begin(), files.end());
        for (const auto& file : files)
            corpus.push_back (readFile (file));
    }
    for (const auto& input : corpus)
        runOne (input);
    runOne ({});

    std::mt19937 random (seed);
    std::size_t runs = 0;
    // The clock starts after the replay, so the time limit covers mutation only, and the default
    // of zero seconds means replay alone.
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
    Bytes last = corpus.empty() ? Bytes {} : corpus.front();
    while (elapsed() < seconds)
    {
        // About one round in four builds on the previous result, letting edits pile up; without a
        // corpus every round does, starting from an empty input.
        const Bytes& base = random() % 4 == 0 || corpus.empty() ? last : corpus[random() % corpus.size()];
        last = mutate (base, corpus, random);
        runOne (last);
        ++runs;
    }
    std::filesystem::remove ("fuzz-current-input.bin");
    std::printf ("replayed %zu inputs; %zu mutated inputs in %.1f s (seed %u)\n", corpus.size(), runs, elapsed(), seed);
    std::fflush (stdout);
    return 0;
}
