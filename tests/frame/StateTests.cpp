/*
 * Tests how the plug-in's state is saved and restored. getStateInformation writes a binary block
 * whose XML carries every parameter plus the preset kind, preset name and "ui" properties, and
 * setStateInformation must bring all of them back into a fresh instance. Bad, hostile or too
 * deeply nested blocks must change no value and leave presetSerial and changeSequence alone.
 * Blocks are built either with copyXmlToBinary from parsed XML or with rawBlock, which keeps text
 * byte for byte so input that the parser would rewrite reaches the plug-in exactly as written.
 * Restores run on the test thread, made the message thread, or on a separate std::thread; the
 * tests expect the host-thread path to set parameters and preset identity at once and leave the
 * tree and undo history for the message thread.
 */
#include "PluginUnderTest.h"
#include "StateBlocks.h"

#include "vesk/BoundedXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
juce::MemoryBlock blockFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    // The parsed result is dereferenced without a check, so every XML text passed here must parse.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

float raw (vesk::FxProcessor& p, const char* id)
{
    // The value in the parameter's own range, not normalised; for example room_predelay reads 250
    // at the top of its range.
    return p.state.getRawParameterValue (id)->load();
}

/** Runs the messages posted so far on this thread, the message thread, and returns. Once per
    process: the dispatch loop does not start again after it has been stopped. */
void runPostedMessages()
{
    auto* messageManager = juce::MessageManager::getInstance();
    // Queued after every message already posted, so the loop runs all of those and then stops.
    juce::MessageManager::callAsync ([messageManager] { messageManager->stopDispatchLoop(); });
    messageManager->runDispatchLoop();
}

enum class Thread
{
    message,
    host,
};

const char* name (Thread t) { return t == Thread::message ? "message" : "host"; }

/** Restores `block` on this thread (the message thread) or on a host thread of its own. */
void restore (vesk::FxProcessor& p, const juce::MemoryBlock& block, Thread thread)
{
    if (thread == Thread::message)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        return;
    }
    std::thread host ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
    // Joined before returning, so the restore has finished, and block and p are still alive, when
    // the caller checks the result.
    host.join();
}

/** Two gestures the undo manager records as two steps. */
void makeUndoHistory (vesk::FxProcessor& p)
{
    for (const auto value : { 0.1f, 0.2f })
    {
        // Each value in its own transaction gives two separate undo steps.
        p.undoManager.beginNewTransaction();
        p.state.getParameter ("mix")->setValueNotifyingHost (value);
        p.state.copyState(); // flush into the tree so the change becomes an undoable action
    }
}
} // namespace

TEST (SavedState, RoundTripIntoAFreshInstanceKeepsValuesPresetAndPageState)
{
    auto a = makePlugin();
    a->state.getParameter ("room_decay")->setValueNotifyingHost (0.9f);
    a->state.getParameter ("routing")->setValueNotifyingHost (1.0f);
    a->state.getParameter ("freeze")->setValueNotifyingHost (1.0f);
    a->state.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    a->state.state.setProperty ("presetKind", "user", nullptr);
    a->state.state.setProperty ("presetName", "My Hall", nullptr);
    a->state.state.setProperty ("ui", R"({"drawer":true,"size":1})", nullptr);

    const auto block = saveState (*a);
    auto b = makePlugin();
    // Read before the restore, which must raise it by exactly one.
    const auto serial = b->presetSerial.load();
    b->setStateInformation (block.getData(), (int) block.getSize());

    for (auto* p : a->getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (b->state.getParameter (id)->getValue(), p->getValue()) << id;
    }
    EXPECT_EQ (b->getPresetKind(), "user");
    EXPECT_EQ (b->getPresetName(), "My Hall");
    EXPECT_EQ (b->state.state.getProperty ("ui").toString(), R"({"drawer":true,"size":1})");
    EXPECT_EQ (b->presetSerial.load(), serial + 1);
    EXPECT_EQ (b->changeSequence.load() % 2, 0);
    // A fresh instance ends at 2: one restore raises changeSequence twice and leaves it even.
    EXPECT_EQ (b->changeSequence.load(), 2);
}

TEST (SavedState, TheSavedBlockIsVersionedBinaryXmlAndTheLiveTreeIsNot)
{
    auto p = makePlugin();
    const auto block = saveState (*p);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The block is a 4-byte tag, a 4-byte length (the bytes withLength overwrites below), the XML
    // text and a final zero byte.
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getNumChildElements(), 27);
    EXPECT_NE (xml->getChildByAttribute ("id", "bypass"), nullptr);
    // "version" exists only in the saved XML, never as a property of the live tree.
    EXPECT_FALSE (p->state.state.hasProperty ("version"));
}

TEST (SavedState, BadBlocksChangeNothing)
{
    auto p = makePlugin();
    p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);
    const auto good = saveState (*p);

    auto withLength = [&good] (int length) {
        auto b = good;
        auto* bytes = static_cast<unsigned char*> (b.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (unsigned char) (((unsigned) length >> (8 * i)) & 0xff);
        return b;
    };
    auto foreignMagic = good;
    static_cast<char*> (foreignMagic.getData())[0] = 'X';

    // Empty, the header alone, a foreign tag, a zero length, a negative length, a root other than
    // STATE, and a length over text that is not XML.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), 8),
        foreignMagic,
        withLength (0),
        withLength (-5),
        blockFromXml ("<OTHER><PARAM id=\"mix\" value=\"0.1\"/></OTHER>"),
        [] {
            juce::MemoryBlock b;
            juce::MemoryOutputStream out (b, false);
            out.writeInt (0x21324356);
            out.writeInt (9);
            out.write ("not xml!!", 9);
            return b;
        }(),
    };
    for (const auto& block : cases)
    {
        const auto serial = p->presetSerial.load();
        const auto sequence = p->changeSequence.load();
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.8f) << block.getSize();
        EXPECT_EQ (p->presetSerial.load(), serial);
        EXPECT_EQ (p->changeSequence.load(), sequence);
    }
    // A null pointer with size zero must also leave the value alone.
    p->setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.8f);
}

TEST (SavedState, ALengthFieldLargerThanTheBlockIsCutToTheBlock)
{
    auto p = makePlugin();
    auto block = blockFromXml (R"(<STATE><PARAM id="mix" value="0.65"/></STATE>)");
    auto* bytes = static_cast<unsigned char*> (block.getData());
    bytes[4] = 0xff;
    // Bytes 4 and 5 become 0xff, so the length is far larger than the block holds; the restore
    // still reads the XML held within the block.
    bytes[5] = 0xff; // length far past the end
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.65f);
}

TEST (SavedState, RestoreClearsTheUndoHistory)
{
    auto p = makePlugin();
    makeUndoHistory (*p);
    ASSERT_TRUE (p->undoManager.canUndo());
    const auto block = saveState (*p);
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_FALSE (p->undoManager.canRedo());
}

TEST (SavedState, AStateWithoutAPresetReadsAsTheFirstFactoryPreset)
{
    auto p = makePlugin();
    auto block = blockFromXml (R"(<STATE><PARAM id="mix" value="0.5"/></STATE>)");
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p->getPresetKind(), "factory");
    // With no factory presets, the name falls back to "Default".
    EXPECT_EQ (p->getPresetName(), p->factoryPresets.empty() ? "Default" : p->factoryPresets.front().name);
    EXPECT_EQ (p->getCurrentProgram(), 0);
}

TEST (SavedState, TheHostProgramFollowsTheRestoredPreset)
{
    auto p = makePlugin();
    // Three known presets, so the program indices are 0, 1 and 2.
    p->factoryPresets.clear();
    for (const auto* name : { "Default", "Small Room", "Big Hall" })
        p->factoryPresets.push_back ({ name, "", {} });

    struct Case
    {
        const char* kind;
        const char* name;
        int program;
    } cases[] = {
        { "factory", "Big Hall", 2 },
        { "user", "Big Hall", 0 },
        { "factory", "Gone", 0 },
        { "Factory", "Small Room", 0 },
        { "factory", "Small Room", 1 },
    };
    for (const auto& c : cases)
    {
        auto block = blockFromXml (juce::String ("<STATE presetKind=\"") + c.kind + "\" presetName=\"" + c.name + "\"/>");
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->getCurrentProgram(), c.program) << c.kind << " " << c.name;
    }
}

TEST (SavedState, ValuesThatAreNotFiniteNumbersRestoreAsDefaults)
{
    // mix defaults to 0.3 on a 0..1 range: text read as a number would land on 0, the range's bottom.
    // A restore on the message thread replaces the tree; one on a host thread sets the parameters
    // itself and leaves the tree to the message thread: both read values alike.
    juce::MessageManager::getInstance(); // this thread is the message thread
    for (const auto thread : { Thread::message, Thread::host })
    {
        for (const auto* param : { "<PARAM id=\"mix\" value=\"nan\"/>", "<PARAM id=\"mix\" value=\"1e999\"/>",
                                   "<PARAM id=\"mix\" value=\"-inf\"/>", "<PARAM id=\"mix\" value=\"abc\"/>",
                                   "<PARAM id=\"mix\" value=\"0x10\"/>", "<PARAM id=\"mix\" value=\"1,5\"/>",
                                   "<PARAM id=\"mix\" value=\"0.7 dB\"/>", "<PARAM id=\"mix\" value=\"\"/>",
                                   "<PARAM id=\"mix\" value=\".\"/>", "<PARAM id=\"mix\" value=\"5e\"/>",
                                   "<PARAM id=\"mix\" value=\"1e+\"/>", "<PARAM id=\"mix\" value=\"-\"/>",
                                   "<PARAM id=\"mix\"/>" })
        {
            auto p = makePlugin();
            p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);
            // width's value has spaces around it and must still read as 0.25, while each broken
            // mix text falls back to the default of 0.3.
            auto block = blockFromXml (juce::String ("<STATE>") + param + "<PARAM id=\"width\" value=\" 0.25 \"/></STATE>");
            restore (*p, block, thread);
            EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.3f) << param << " on the " << name (thread) << " thread";
            EXPECT_FLOAT_EQ (raw (*p, "width"), 0.25f) << param << " on the " << name (thread) << " thread";
        }
        struct Readable
        {
            const char* id;
            const char* value;
            float expected;
        } readable[] = {
            { "mix", "0.5", 0.5f }, { "mix", "+0.5", 0.5f }, { "mix", "5e-1", 0.5f }, { "mix", ".5", 0.5f },
            { "mix", "0.50", 0.5f }, { "output", "-6", -6.0f }, { "output", "-0.6E+1", -6.0f },
        };
        for (const auto& r : readable)
        {
            auto p = makePlugin();
            auto block = blockFromXml (juce::String ("<STATE><PARAM id=\"") + r.id + "\" value=\"" + r.value + "\"/></STATE>");
            restore (*p, block, thread);
            EXPECT_FLOAT_EQ (raw (*p, r.id), r.expected) << r.id << " " << r.value << " on the " << name (thread) << " thread";
        }
    }
}

TEST (SavedState, NestingUpToTheDepthLimitIsReadAndDeeperIsRefused)
{
    // The root counts as level 1; self-closing elements add none. Quoted attribute values may hold
    // '>' and "/>" without ending a tag: an element that only looks self-closing inside its quotes
    // still nests, and a self-closing one with a '>' in a value does not.
    struct Form
    {
        const char* open;   // each level's opening tag, closed by </a>
        const char* filler; // a self-closing element inside each level
    };
    // Plain nesting, a "/>" inside double and single quotes on each level's tag, and a
    // self-closing filler with '>' in its value.
    const Form forms[] = {
        { "<a>", "" },
        { "<a v=\"/>\">", "" },
        { "<a v='x/>'>", "" },
        { "<a>", "<b v=\"1>0\"/>" },
    };
    for (const auto& form : forms)
        for (const auto depth : { 2, 63, vesk::maxStateDepth, vesk::maxStateDepth + 1, 100 })
        {
            auto p = makePlugin();
            p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);
            // STATE is level 1, so a depth of 64 means 63 nested <a> elements; the self-closing
            // PARAM and filler elements add no levels.
            const auto inner = (size_t) depth - 1;
            const auto block = rawBlock ("<STATE><PARAM id=\"mix\" value=\"0.4\"/>" + repeated (std::string (form.open) + form.filler, inner)
                                         + repeated ("</a>", inner) + "</STATE>");
            p->setStateInformation (block.getData(), (int) block.getSize());
            // Accepted depths load mix = 0.4; deeper ones are refused whole, leaving the 0.8 set
            // before.
            EXPECT_FLOAT_EQ (raw (*p, "mix"), depth <= vesk::maxStateDepth ? 0.4f : 0.8f) << depth << " levels of " << form.open << form.filler;
        }
    EXPECT_EQ (vesk::maxStateDepth, 64);
}

TEST (SavedState, OnlyTheStatesOwnPropertiesAreKeptThroughARestore)
{
    auto p = makePlugin();
    // Of these attributes, only presetKind, presetName, ui and version are expected to survive;
    // junk and path must be dropped.
    auto block = blockFromXml (R"(<STATE presetKind="user" presetName="Mine" ui="{}" version="1" junk="x" path="../../etc/passwd">)"
                               R"(<PARAM id="mix" value="0.4"/></STATE>)");
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p->getPresetName(), "Mine");
    EXPECT_FALSE (p->state.state.hasProperty ("junk"));

    const auto saved = saveState (*p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // Four attributes: the three properties the state kept, plus the "version" the save writes
    // itself.
    EXPECT_EQ (xml->getNumAttributes(), 4) << xml->toString();
    for (const auto* name : { "presetKind", "presetName", "ui", "version" })
        EXPECT_TRUE (xml->hasAttribute (name)) << name;
}

TEST (SavedState, OutOfRangeValuesAreClampedToTheRange)
{
    juce::MessageManager::getInstance(); // this thread is the message thread
    for (const auto thread : { Thread::message, Thread::host })
    {
        auto p = makePlugin();
        auto block = blockFromXml (R"(<STATE><PARAM id="room_predelay" value="9999"/><PARAM id="mix" value="-3"/></STATE>)");
        restore (*p, block, thread);
        // 9999 is clamped to the 250 at the top of room_predelay's range, and -3 to the 0 at the
        // bottom of mix's range.
        EXPECT_FLOAT_EQ (raw (*p, "room_predelay"), 250.0f) << "on the " << name (thread) << " thread";
        EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.0f) << "on the " << name (thread) << " thread";
    }
}

TEST (SavedState, HostileTextIsRefusedBeforeTheParserWithoutCrashing)
{
    auto p = makePlugin();
    p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);

    // A corrupt or hostile project can hold anything. The XML parser recurses once per element and
    // skips a DOCTYPE by balancing '<' against '>', so 100,000 closing tags inside one hide the
    // 100,000 levels that follow from a guard that ends the DOCTYPE at its first '>'.
    const auto deep = "<STATE>" + repeated ("<a x='>' y=\"/>\">", 100000) + "<PARAM id=\"mix\" value=\"0.1\"/></STATE>";
    const auto nested = "<STATE>" + repeated ("<a>", 100000) + "<PARAM id=\"mix\" value=\"0.1\"/></STATE>";
    const std::string plainState = "<STATE><PARAM id=\"mix\" value=\"0.1\"/></STATE>";
    // Each case holds a DOCTYPE, an entity, a comment, a CDATA section or a processing
    // instruction, and each is refused before parsing, with mix and both counters unchanged.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "100,000 nested elements", deep },
        { "nesting behind a DOCTYPE of closing tags", "<!DOCTYPE x [" + repeated ("</a>", 100000) + "]>" + nested },
        { "nesting behind a declaration and a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE x [" + repeated ("</a>", 100000) + "]>" + nested },
        { "a plain DOCTYPE", "<!DOCTYPE STATE>" + plainState },
        { "an entity", "<!DOCTYPE STATE [<!ENTITY e \"0.1\">]><STATE><PARAM id=\"mix\" value=\"&e;\"/></STATE>" },
        { "a comment", "<!-- x -->" + plainState },
        { "a CDATA section", "<STATE><![CDATA[<a><b>]]><PARAM id=\"mix\" value=\"0.1\"/></STATE>" },
        { "a processing instruction after the declaration", "<?xml version=\"1.0\"?><?pi x?>" + plainState },
    };
    for (const auto& c : cases)
    {
        const auto serial = p->presetSerial.load();
        const auto sequence = p->changeSequence.load();
        const auto block = rawBlock (c.text);
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.8f) << c.what;
        EXPECT_EQ (p->presetSerial.load(), serial) << c.what;
        EXPECT_EQ (p->changeSequence.load(), sequence) << c.what;
    }

    // A leading XML declaration, self-closing tags and quoted brackets are ordinary states.
    for (const auto* fine : { R"(<?xml version="1.0" encoding="UTF-8"?> <STATE ui="&lt;a&gt;&lt;b&gt;" x='a>b' y="</c>"><PARAM id="mix" value="0.2"/></STATE>)",
                              R"(<STATE><PARAM id="mix" value="0.2"/></STATE>)" })
    {
        // Set to 0.8 again before each restore, so the 0.2 checked below must come from that
        // restore.
        p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);
        const auto block = rawBlock (fine);
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (raw (*p, "mix"), 0.2f) << fine;
    }
}

TEST (SavedState, ARestoreAndAProgramChangeOnAHostThreadLeaveTheTreeToTheMessageThread)
{
    juce::MessageManager::getInstance(); // this thread is the message thread

    auto source = makePlugin();
    source->state.getParameter ("room_decay")->setValueNotifyingHost (0.9f);
    source->state.state.setProperty ("presetKind", "user", nullptr);
    source->state.state.setProperty ("presetName", "My Hall", nullptr);
    source->state.state.setProperty ("ui", "page", nullptr);
    const auto block = saveState (*source);

    auto p = makePlugin();
    ASSERT_GE (p->factoryPresets.size(), 2u);
    makeUndoHistory (*p);
    // A copy kept to show later that the host-thread restore left the tree untouched.
    const auto treeBefore = p->state.state.createCopy();

    juce::MemoryBlock savedOnHostThread;
    // Restores and saves on a thread that is not the message thread; the save must already carry
    // the restored values.
    std::thread host ([&] {
        p->setStateInformation (block.getData(), (int) block.getSize());
        savedOnHostThread = saveState (*p);
    });
    host.join();

    // The restore is seen at once by the parameters, the preset identity and a save on any thread...
    EXPECT_FLOAT_EQ (p->state.getParameter ("room_decay")->getValue(), 0.9f);
    EXPECT_EQ (p->getPresetName(), "My Hall");
    // A fresh instance restored from the host-thread save must show the restored preset, "ui" and
    // parameter value.
    auto copy = makePlugin();
    copy->setStateInformation (savedOnHostThread.getData(), (int) savedOnHostThread.getSize());
    EXPECT_EQ (copy->getPresetName(), "My Hall");
    EXPECT_EQ (copy->state.state.getProperty ("ui").toString(), "page");
    EXPECT_FLOAT_EQ (copy->state.getParameter ("room_decay")->getValue(), 0.9f);
    // ...while the tree and its history wait for the message thread.
    EXPECT_TRUE (p->state.state.isEquivalentTo (treeBefore));
    EXPECT_TRUE (p->undoManager.canUndo());

    // A program change that follows on the host thread is applied after the restore, in order.
    const auto& program = p->factoryPresets[1];
    // Applied after the restore, so its preset replaces the restored one in the preset identity.
    std::thread programChange ([&] { p->setCurrentProgram (1); });
    programChange.join();
    EXPECT_EQ (p->getPresetName(), program.name);

    // The tree now takes the program's factory preset, keeps "ui" from the restore and loses its
    // undo history.
    runPostedMessages();
    EXPECT_EQ (p->state.state.getProperty ("presetKind").toString(), "factory");
    EXPECT_EQ (p->state.state.getProperty ("presetName").toString(), program.name);
    EXPECT_EQ (p->state.state.getProperty ("ui").toString(), "page");
    EXPECT_FALSE (p->undoManager.canUndo()) << "the restore clears the history";
    EXPECT_EQ (p->changeSequence.load() % 2, 0);
    for (auto child : p->state.state)
    {
        auto* parameter = p->state.getParameter (child.getProperty ("id").toString());
        ASSERT_NE (parameter, nullptr);
        // Each tree child holds its value in real units, so the parameter's normalised value is
        // converted through its range before comparing, within 1e-4.
        EXPECT_NEAR ((float) child.getProperty ("value"), p->state.getParameterRange (parameter->paramID).convertFrom0to1 (parameter->getValue()), 1e-4f)
            << "the tree holds the values set off the message thread: " << parameter->paramID;
    }
}
