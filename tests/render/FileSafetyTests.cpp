// What the renderer reads from and writes to: only regular files, never the file it reads, never a
// half-written file left behind.
#include "RenderHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// `test -p` exits 0 only for a named pipe.
bool isFifo (const juce::File& file)
{
    return runTool ({ "/usr/bin/test", "-p", file.getFullPathName() }).exitCode == 0;
}

void makeFifo (const juce::File& file)
{
    // A failed ASSERT here returns only from this helper, but gtest still records the failure.
    ASSERT_EQ (runTool ({ "/usr/bin/mkfifo", file.getFullPathName() }).exitCode, 0);
}

int hiddenFiles (const juce::File& folder)
{
    // Non-recursive count of dot-prefixed entries, which is how the tests look for part files.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size();
}

juce::AudioBuffer<float> shortStereo()
{
    // 4800 frames, 0.1 s at 48 kHz.
    juce::AudioBuffer<float> audio (2, 4800);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.25f * std::sin (0.01f * (float) (i + 100 * c)));
    return audio;
}
} // namespace

TEST (RenderFiles, AnOutputThatIsNotAPlainFileOrIsASourceIsRefusedBeforeRendering)
{
    TempDir tmp;
    const auto in = tmp / "in.wav", state = tmp / "state.bin";
    writeWav (in, shortStereo(), 48000.0);
    // The content does not matter, because refusal must come before the state is read.
    state.replaceWithText ("any bytes: the output is refused before the state is read");
    juce::MemoryBlock original;
    ASSERT_TRUE (in.loadFileAsData (original));

    // Opening a FIFO for writing blocks until a reader appears, which is why the cases run under
    // renderWithin's timeout.
    makeFifo (tmp / "fifo.wav");
    makeFifo (tmp / "fifo.png");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (tmp / "null.wav", false));
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (tmp / "null.png", false));
    ASSERT_TRUE (in.createSymbolicLink (tmp / "link.wav", false));
    // same-folder/in.wav reaches the input file through a linked directory.
    ASSERT_TRUE (tmp.dir.createSymbolicLink (tmp / "same-folder", false));
    // A hard link gives the input a second name for the same file.
    ASSERT_EQ (runTool ({ "/bin/ln", in.getFullPathName(), (tmp / "hard.wav").getFullPathName() }).exitCode, 0);

    const auto inPath = in.getFullPathName();
    auto path = [&tmp] (const char* name) { return (tmp / name).getFullPathName(); };
    struct Case
    {
        juce::StringArray args;
        juce::String says;
    } cases[] = {
        { { inPath, path ("fifo.wav") }, "output is not a regular file: " + path ("fifo.wav") },
        { { inPath, path ("null.wav") }, "output is not a regular file: /dev/null" },
        { { path ("fifo.wav") }, "output is not a regular file: " + path ("fifo.wav") },
        { { inPath, inPath }, "output is the input file: " + inPath },
        { { inPath, path ("link.wav") }, "output is the input file: " + inPath },
        { { inPath, path ("hard.wav") }, "output is the input file: " + path ("hard.wav") },
        { { inPath, path ("same-folder/in.wav") }, "output is the input file: " + path ("same-folder/in.wav") },
        { { path ("link.wav"), inPath }, "output is the input file: " + inPath },
        { { "--state", state.getFullPathName(), state.getFullPathName() }, "output is the state file: " + state.getFullPathName() },
        { { "--analyze", path ("fifo.png") }, "output is not a regular file: " + path ("fifo.png") },
        { { "--analyze", path ("null.png") }, "output is not a regular file: /dev/null" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = renderWithin (c.args, 60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(), "orlune-render: " + c.says);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (in.loadFileAsData (after));
    // None of the refused runs may have written to the input.
    EXPECT_TRUE (after == original) << "the input is untouched";
    EXPECT_TRUE (isFifo (tmp / "fifo.wav"));
    EXPECT_TRUE (isFifo (tmp / "fifo.png"));
    EXPECT_TRUE ((tmp / "null.wav").isSymbolicLink());
    EXPECT_EQ ((tmp / "null.wav").getLinkedTarget(), juce::File ("/dev/null"));
    // No hidden part file is left from any refused run.
    EXPECT_EQ (hiddenFiles (tmp.dir), 0) << "no part files";

    // Through a link to a plain file, the output replaces the target and the link stays.
    (tmp / "target.wav").replaceWithText ("previous");
    ASSERT_TRUE ((tmp / "target.wav").createSymbolicLink (tmp / "to-target.wav", false));
    // Writing through a link to a plain file is allowed; --tail 0 keeps the output at the input's
    // 4800 frames.
    const auto run = render ({ "--tail", "0", inPath, path ("to-target.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The link stays a link, and the target holds the rendered audio.
    EXPECT_TRUE ((tmp / "to-target.wav").isSymbolicLink());
    EXPECT_EQ (readWav (tmp / "target.wav").getNumSamples(), 4800);
}

TEST (RenderFiles, InputsAndStatesAreReadOnlyFromRegularFilesOfSensibleSize)
{
    TempDir tmp;
    // Reading a FIFO would block, and /dev/zero never ends; both must be refused as non-regular
    // files.
    makeFifo (tmp / "fifo.wav");
    (tmp / "folder.wav").createDirectory();
    {
        // A sparse file: 2 MB long, nothing written.
        juce::FileOutputStream big (tmp / "big.bin");
        ASSERT_TRUE (big.openedOk());
        // Seeking to 2 << 20 = 2,097,152 and writing one byte gives a file just over 2 MB, well
        // above the 1 MB state limit.
        ASSERT_TRUE (big.setPosition (2 << 20));
        big.writeByte (0);
    }
    const auto out = tmp / "out.wav";
    auto path = [&tmp] (const char* name) { return (tmp / name).getFullPathName(); };
    struct Case
    {
        juce::StringArray args;
        juce::String says;
    } cases[] = {
        { { path ("fifo.wav"), out.getFullPathName() }, "input file is not a regular file: " + path ("fifo.wav") },
        { { "/dev/zero", out.getFullPathName() }, "input file is not a regular file: /dev/zero" },
        { { path ("folder.wav"), out.getFullPathName() }, "input file is a folder: " + path ("folder.wav") },
        { { "--state", path ("fifo.wav"), out.getFullPathName() }, "state file is not a regular file: " + path ("fifo.wav") },
        { { "--state", "/dev/zero", out.getFullPathName() }, "state file is not a regular file: /dev/zero" },
        { { "--state", path ("folder.wav"), out.getFullPathName() }, "state file is a folder: " + path ("folder.wav") },
        { { "--state", path ("big.bin"), out.getFullPathName() }, "state file is too large (over 1 MB): " + path ("big.bin") },
        { { "--state", path ("fifo.wav"), "--analyze", path ("out.png") }, "state file is not a regular file: " + path ("fifo.wav") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = renderWithin (c.args, 60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(), "orlune-render: " + c.says);
        // No refused run may leave an output file of either kind.
        EXPECT_FALSE (out.exists());
        EXPECT_FALSE ((tmp / "out.png").exists());
    }
}

TEST (RenderFiles, AStateOfAnotherKindIsRefused)
{
    // Valid blocks in the plug-in's binary form that the plug-in itself ignores: another root element,
    // and a host's wrapper of some other plug-in's state.
    TempDir tmp;
    auto writeBlock = [&tmp] (const char* name, const juce::XmlElement& xml) {
        juce::MemoryBlock block;
        // The XML is packed into the binary block form used for plug-in state.
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        (tmp / name).replaceWithData (block.getData(), block.getSize());
        return (tmp / name).getFullPathName();
    };
    juce::XmlElement other ("OTHERPLUGIN");
    other.setAttribute ("mix", 0.0);
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement ("VkMyIQAAAAA=");

    for (const auto& [file, root] : { std::pair { writeBlock ("other.bin", other), "OTHERPLUGIN" },
                                      std::pair { writeBlock ("wrapper.bin", wrapper), "VST3PluginState" } })
    {
        const auto out = tmp / "out.wav";
        const auto run = render ({ "--state", file, out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        // The message names the block's root tag, showing the kind was recognised as foreign.
        EXPECT_EQ (run.output.trim(), "orlune-render: not an Orlune state (a saved block of another kind, <"
                                          + juce::String (root) + ">): " + file);
        EXPECT_FALSE (out.exists());
    }
}

TEST (RenderFiles, AnInterruptedWriteLeavesNoPartFile)
{
    // A long 24-bit file, so the write lasts long enough to be caught: the shell interrupts the
    // renderer as soon as its hidden part file appears.
    TempDir tmp;
    const auto out = tmp / "long.wav";
    // $0 is the renderer, $1 the bundle, $2 the output and $3 the folder. The loop polls every 2
    // ms for an entry whose name contains "part", sends the signal, then prints the renderer's
    // exit status.
    const juce::String script = "\"$0\" --bundle \"$1\" --tail 120 --bits 24 \"$2\" & pid=$!\n"
                                "while kill -0 $pid 2>/dev/null; do\n"
                                "  if ls -A \"$3\" | grep -q part; then kill -INT $pid; break; fi\n"
                                "  sleep 0.002\n"
                                "done\n"
                                "wait $pid; echo \"exit $?\"\n";
    for (const auto* signal : { "INT", "TERM" })
    {
        SCOPED_TRACE (signal);
        // On the second pass -INT becomes -TERM; the arguments after the script fill $0 to $3.
        const auto run = runTool ({ "/bin/sh", "-c", script.replace ("-INT", juce::String ("-") + signal), ORLUNE_RENDER_EXE,
                                    ORLUNE_BUNDLE, out.getFullPathName(), tmp.dir.getFullPathName() });
        // A shell reports death by signal as 128 plus the signal number: 130 for SIGINT (2) and
        // 143 for SIGTERM (15).
        EXPECT_EQ (run.output.trim().fromLastOccurrenceOf ("\n", false, false), juce::String (signal) == "INT" ? "exit 130" : "exit 143") << "ended by the signal";
        // The folder must be empty: no part file and no partial output.
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no part file, no output";
    }
}
