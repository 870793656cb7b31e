#pragma once

/** The embedded files of the product linking this framework, as JUCE's binary-data generator
    declares them; the product's binary-data target supplies the definition. */
namespace BinaryData
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}
