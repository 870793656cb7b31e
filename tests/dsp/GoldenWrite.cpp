// Writes the reference renders of GoldenRenders into a directory (tools/golden.sh runs it).
#include "GoldenRenders.h"

#include <cstdio>
#include <string>

// Renders every scenario at every rate in the resolved automatic build and writes each file into
// the given directory. Exits with 2 on a wrong argument count, 1 on the first file that cannot be
// written, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    // Resolved once, so every file is made by the same build, whose name is printed with each
    // path.
    const orlune::dsp::KernelBuild build = orlune::dsp::resolveKernelBuild(orlune::dsp::KernelBuild::automatic);
    for (const golden::Scenario& s : golden::scenarios())
        for (float fs : golden::rates)
        {
            const std::string path = directory + "/" + golden::fileName(s, fs);
            if (!golden::write(path, fs, golden::render(s, fs, build)))
            {
                std::fprintf(stderr, "%s: cannot write\n", path.c_str());
                return 1;
            }
            std::printf("%s  (%s, %s build)\n", path.c_str(), s.what, orlune::dsp::kernelBuildName(build));
        }
    return 0;
}
