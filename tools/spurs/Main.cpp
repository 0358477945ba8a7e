// brandle-spurs: sweeps sines through the whole plug-in and reports, for each
// page, factor and rate, the loudest spectral line that is not a harmonic of
// the tone (the worst over the sweep, and the tone that gave it).
#include "CommandLine.h"
#include "Spurs.h"

#include "stages/Circuits.h"

#include <atomic>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
// The loudest line found so far for one row of the table. Its level starts at -300 dB, so a louder
// measurement replaces it along with the tone and drive that gave it.
struct Worst
{
    spurs::Line line;
    double toneHz = 0.0;
    float drive = 0.0f;
};
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> factors { 2, 4, 8, 16 };
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    std::vector<float> drives { 100.0f, 50.0f };
    std::vector<std::string> pages = command_line::pageNames();
    int block = 512, tones = 24;
    std::vector<double> chosenTones;
    // hardware_concurrency may return 0 when it can't tell, and a pool with no threads would
    // measure nothing.
    int threads = int (std::max (1u, std::thread::hardware_concurrency()));
    bool everyTone = false;
    int lines = 0;

    CLI::App app { "Sweeps -6 dBFS sines from 1 kHz to 18 kHz through the plug-in and prints the loudest "
                   "non-harmonic line (7-term Blackman-Harris, 2^17 points, from 1 s in) per page, factor and rate.",
                   "brandle-spurs" };
    app.add_option ("--factors", factors, "oversampling factors")->check (CLI::IsMember ({ 2, 4, 8, 16 }))->capture_default_str();
    app.add_option ("--rates", rates, "sample rates")->check (CLI::Range (22050.0, 192000.0))->capture_default_str();
    app.add_option ("--drives", drives, "drives in percent")->check (CLI::Range (0.0f, 100.0f))->capture_default_str();
    app.add_option ("--pages", pages, "pages")->check (CLI::IsMember (command_line::pageNames(), CLI::ignore_case));
    app.add_option ("--tones", tones, "tones spread evenly, besides the hard spots")->check (CLI::Range (2, 400))->capture_default_str();
    app.add_option ("--at", chosenTones, "these tones in Hz instead of the sweep")->check (CLI::Range (20.0, 20000.0));
    app.add_option ("--block", block, "host block size")->check (CLI::Range (1, 16384))->capture_default_str();
    app.add_option ("--threads", threads, "cases measured at once")->check (CLI::Range (1, 64))->capture_default_str();
    app.add_option ("--lines", lines, "with --every-tone: also list this many of the loudest lines")->check (CLI::Range (0, 50));
    app.add_flag ("--every-tone", everyTone, "print every case, not only the worst of each sweep");
    if (const auto status = command_line::parseCommandLine (app, argc, argv))
        return *status;

    // One tone to measure, with the table row it counts towards. All drives and tones of one page,
    // factor and rate share a row.
    struct Job
    {
        spurs::Case c;
        size_t cell;
    };
    std::vector<Job> jobs;
    std::vector<std::string> cellNames;
    for (const auto& page : pages)
        for (int factor : factors)
            for (double rate : rates)
            {
                // Taken before the push, the count is the index of the name about to be added.
                const size_t cell = cellNames.size();
                // Four characters of the rate in kHz are kept: 44100 gives 44.100000 and so 44.1.
                cellNames.push_back (zr::circuits[command_line::pageIndex (page)].name + std::string (" ") + std::to_string (factor)
                                     + "x " + std::to_string (rate / 1000.0).substr (0, 4) + " kHz");
                // The sweep is made anew for the rate, as its hard spots move with it; tones given
                // with --at are the same at all rates.
                for (float drive : drives)
                    for (double hz : chosenTones.empty() ? spurs::sweepTones (rate, tones) : chosenTones)
                        jobs.push_back ({ { command_line::pageIndex (page), drive, factor, rate, hz, block }, cell });
            }

    // Sized before the threads start and not resized after; the threads change its entries only
    // under the lock.
    std::vector<Worst> worst (cellNames.size());
    std::mutex lock;
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        // The atomic step gives each job to one thread, and a thread ends when its number passes
        // the last job. Threads take work as they get free, so slow cases don't leave the others
        // idle.
        for (size_t j; (j = next++) < jobs.size();)
        {
            const auto& job = jobs[j];
            // Rendering and the main analysis stay outside the lock, so that they run at the same
            // time on all threads.
            const auto audio = spurs::render (job.c);
            const auto line = spurs::loudestNonHarmonic (audio, job.c.sampleRate, job.c.toneHz);
            // Held to the end of the pass, so a case's printed lines stay together and the
            // comparison with the worst can't interleave with another thread's.
            std::lock_guard<std::mutex> hold (lock);
            if (everyTone)
            {
                std::cout << cellNames[job.cell] << " drive " << job.c.drive << " tone " << std::fixed << std::setprecision (1)
                          << job.c.toneHz << " Hz: " << line.db << " dB at " << line.hz << " Hz" << std::endl;
                // These come from the left channel alone, while the line above is the worse of
                // both channels, so the two can differ.
                for (const auto& l : spurs::loudestLines (audio, 0, job.c.sampleRate, job.c.toneHz, lines))
                    std::cout << "    " << l.db << " dB at " << l.hz << " Hz\n";
            }
            // On a tie the entry already there stays, so which of two equal tones is reported can
            // depend on thread timing.
            if (line.db > worst[job.cell].line.db)
                worst[job.cell] = { line, job.c.toneHz, job.c.drive };
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (work);
    // After the joins no thread writes to the results any more, so the table below reads them
    // without the lock.
    for (auto& t : pool)
        t.join();

    std::cout << "| case | worst line | tone | drive | line at |\n|---|---|---|---|---|\n";
    // Rows follow the order in which the pages, factors and rates were given, not the order in
    // which the cases finished.
    for (size_t k = 0; k < cellNames.size(); ++k)
        std::cout << "| " << cellNames[k] << " | " << std::fixed << std::setprecision (1) << worst[k].line.db << " dB | "
                  << worst[k].toneHz << " Hz | " << worst[k].drive << " | " << worst[k].line.hz << " Hz |\n";
    return 0;
}
