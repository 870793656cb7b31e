// The output stage's renders against the stored references in tests/dsp/golden (README.md there):
// every scenario at both rates, in every build this processor runs, within an error energy of
// -100 dB relative to the reference's.
#include "GoldenRenders.h"

#include "orlune/dsp/KernelBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace orlune::dsp;

namespace
{
// ORLUNE_GOLDEN_DIR is a compile-time definition that names the reference directory.
const std::string directory = ORLUNE_GOLDEN_DIR;
// -100 dB means an error energy below one ten-billionth of the reference's energy.
constexpr double toleranceDb = -100.0;

// Error energy over reference energy, in dB (-inf when equal).
double errorDb(const std::vector<float>& got, const std::vector<float>& ref)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        const double d = static_cast<double>(got[i]) - ref[i];
        error += d * d;
        energy += static_cast<double>(ref[i]) * ref[i];
    }
    // A NaN or infinite sum becomes +HUGE_VAL so that the tolerance check fails, while identical
    // signals give log10(0), which is -inf. Callers pass vectors of equal length and a reference
    // with nonzero energy.
    if (!std::isfinite(error))
        return HUGE_VAL;
    return 10.0 * std::log10(error / energy);
}

std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

TEST(Golden, EveryScenarioMatchesItsReferenceInEveryBuild)
{
    // automatic: what ORLUNE_DSP_BUILD forces, or the best build; then each build by name.
    const KernelBuild builds[] = {KernelBuild::automatic, KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512};
    double worst = -HUGE_VAL;
    for (const golden::Scenario& s : golden::scenarios())
        for (float fs : golden::rates)
        {
            const std::string name = golden::fileName(s, fs);
            // The baseline render sets the length that read expects, and it is reused below
            // whenever a build resolves to baseline.
            const std::vector<float> baseline = golden::render(s, fs, KernelBuild::baseline);
            const golden::Reference ref = golden::read(directory + "/" + name, fs, baseline.size());
            if (!ref.error.empty())
            {
                ADD_FAILURE() << ref.error;
                continue;
            }
            double energy = 0.0;
            for (float v : ref.frames)
                energy += static_cast<double>(v) * v;
            // A near-silent reference would make the relative error meaningless, so it stops the
            // test.
            ASSERT_GT(energy, 1e-3) << name << ": a reference must hold sound";
            double fileWorst = -HUGE_VAL;
            // Indexed by the resolved build, so automatic, which resolves to a concrete build, is
            // not rendered a second time.
            bool rendered[4] = {};
            for (KernelBuild b : builds)
            {
                // Builds the processor cannot run are skipped rather than failed.
                if (!kernelBuildSupported(b))
                    continue;
                const KernelBuild resolved = resolveKernelBuild(b);
                if (rendered[static_cast<int>(resolved)])
                    continue; // each build once
                rendered[static_cast<int>(resolved)] = true;
                const double db = errorDb(resolved == KernelBuild::baseline ? baseline : golden::render(s, fs, b), ref.frames);
                worst = std::max(worst, db);
                fileWorst = std::max(fileWorst, db);
                EXPECT_LT(db, toleranceDb) << name << " (" << s.what << ") in the " << kernelBuildName(resolved)
                                           << " build: error energy " << db << " dB relative to the reference";
            }
            // Printed for every file, passing or not, so the margin below the tolerance can be
            // watched.
            std::printf("[ golden   ] %-36s largest error energy %6.1f dB\n", name.c_str(), fileWorst);
        }
    std::printf("[ golden   ] largest error energy: %.1f dB relative to the reference\n", worst);
}

TEST(Golden, AMissingOrDamagedReferenceFailsNamingTheFile)
{
    const golden::Scenario& s = golden::scenarios().front();
    const float fs = golden::rates[0];
    const std::string good = directory + "/" + golden::fileName(s, fs);
    const std::vector<unsigned char> bytes = bytesOf(good);
    // A file over 64 bytes ensures that the middle byte flipped below lies past the 32-byte
    // header.
    ASSERT_GT(bytes.size(), 64u) << good;
    // The value count is taken from the file itself (4 bytes each after the 32-byte header), so
    // the unmodified file must read clean.
    const size_t values = (bytes.size() - 32) / 4;
    ASSERT_TRUE(golden::read(good, fs, values).error.empty());

    // The damaged copies go in the test temp directory, so the real reference is never
    // overwritten.
    const std::string scratch = ::testing::TempDir() + "orlune-golden-" + golden::fileName(s, fs);
    struct Damage
    {
        const char* what;
        void (*apply)(std::vector<unsigned char>&);
        const char* says;
    };
    // Each damage must trip a specific check. A flipped sample fails the checksum, 8 missing bytes
    // fail the byte count, a stripped or empty file fails the magic, and 4096 extra bytes fail the
    // size limit before any read.
    const Damage damages[] = {
        {"one sample's byte changed", [](std::vector<unsigned char>& b) { b[b.size() / 2] ^= 0x01; }, "checksum"},
        {"cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 8); }, "bytes"},
        {"header gone", [](std::vector<unsigned char>& b) { b.erase(b.begin(), b.begin() + 32); }, "ORLG"},
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, "ORLG"},
        {"run on past its end", [](std::vector<unsigned char>& b) { b.resize(b.size() + 4096, 0x7f); }, "bytes, more than"},
    };
    for (const Damage& d : damages)
    {
        std::vector<unsigned char> copy = bytes;
        d.apply(copy);
        writeBytes(scratch, copy);
        const std::string error = golden::read(scratch, fs, values).error;
        EXPECT_NE(error.find(scratch), std::string::npos) << d.what << ": " << error;
        EXPECT_NE(error.find("damaged"), std::string::npos) << d.what << ": " << error;
        EXPECT_NE(error.find(d.says), std::string::npos) << d.what << ": " << error;
    }
    // Once the scratch file is removed, read must report it as missing.
    std::remove(scratch.c_str());
    const std::string error = golden::read(scratch, fs, values).error;
    EXPECT_NE(error.find(scratch + ": missing"), std::string::npos) << error;
    // A directory or a FIFO in a reference's place is refused without a read that never ends.
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0) << scratch;
    EXPECT_NE(golden::read(scratch, fs, values).error.find(scratch + ": damaged: not a plain file"), std::string::npos);
    rmdir(scratch.c_str());
    // A FIFO opened for reading would block until a writer appears, so it must be refused on stat
    // alone.
    ASSERT_EQ(mkfifo(scratch.c_str(), 0600), 0) << scratch;
    EXPECT_NE(golden::read(scratch, fs, values).error.find(scratch + ": damaged: not a plain file"), std::string::npos);
    std::remove(scratch.c_str());
    // The wrong rate's file for a render is refused too.
    EXPECT_NE(golden::read(good, golden::rates[1], values).error.find("Hz"), std::string::npos);
}
