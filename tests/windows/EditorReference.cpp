// The editor as it first shows, rendered into pictures that the Windows editor tests compare the
// windows on screen with. Built for Windows only; it runs under Wine.
//
//   VornEditorReference <folder>
//       the editor of a fresh processor before its first frame, at scale 1 and 2, into <folder>
//       as binary PPM pictures (editor-at-rest-1x.ppm, editor-at-rest-2x.ppm)

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
juce::MemoryBlock toPpm (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::MemoryOutputStream out;
    out << "P6\n" << image.getWidth() << " " << image.getHeight() << "\n255\n";

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            out.writeByte ((char) colour.getRed());
            out.writeByte ((char) colour.getGreen());
            out.writeByte ((char) colour.getBlue());
        }
    }

    return out.getMemoryBlock();
}

int writeEditorPictures (const juce::File& folder)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

    if (editor == nullptr || ! folder.createDirectory())
        return 1;

    for (const int scale : { 1, 2 })
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale);
        const auto file = folder.getChildFile ("editor-at-rest-" + juce::String (scale) + "x.ppm");
        const auto ppm = toPpm (image);

        if (! file.replaceWithData (ppm.getData(), ppm.getSize()))
            return 1;

        std::printf ("%s: %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    }

    processor->editorBeingDeleted (editor.get());
    editor = nullptr;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: VornEditorReference <folder>\n");
        return 2;
    }

    return writeEditorPictures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
}
