// Product pictures: loaded lazily on the work pool, at most once per address and
// run, cached on disk in "pictures" and kept in the picture map.

#include "ui/MainComponent.h"
#include "ui/ProductImages.h"

namespace t0rv4
{
juce::Image MainComponent::getProductImage (const juce::String& address)
{
    if (address.isEmpty ())
        return {};

    {
        const juce::ScopedLock sl (imageLock);
        if (auto found = images.find (address); found != images.end ())
            return found->second;
        if (pendingImageUrls.contains (address))
            return {};
        pendingImageUrls.add (address);
    }

    // A failed load leaves the address pending, so it is not tried again in this run.
    juce::Component::SafePointer<MainComponent> self (this);
    workPool.addJob (
        [self, address, cacheFile = pictureCacheFile (options.dataFolder, address),
            source = pictureSource (catalogueIsLocalFile ())]
        {
            const auto picture = loadProductPicture (address, cacheFile, source);
            if (!picture.isValid ())
                return;
            juce::MessageManager::callAsync (
                [self, address, picture]
                {
                    if (self != nullptr)
                        self->storeProductImage (address, picture);
                });
        });
    return {};
}

void MainComponent::storeProductImage (const juce::String& address, const juce::Image& picture)
{
    {
        const juce::ScopedLock sl (imageLock);
        images[address] = picture;
    }
    for (auto* card : cards)
        if (card->product.artworkUrl == address)
            card->repaint ();
}

bool MainComponent::hasProductImage (const juce::String& address) const
{
    const juce::ScopedLock sl (imageLock);
    return images.find (address) != images.end ();
}
} // namespace t0rv4
