// The registry "installed.json": detection and the id migration read it as the
// installer does.
#include "install/Installer.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzz::scratchFolder ();
    const auto registry = folder.getChildFile ("installed.json");
    // The fuzz bytes are written to disk unchanged, so loadInstalled reads them exactly as it
    // would read its own registry file.
    registry.replaceWithData (data, size);

    Installer installer (folder.getFullPathName (), {}, {}, {});
    const auto loaded = installer.loadInstalled ();
    // Whatever the bytes are, loadInstalled must still return an object, so later code can index
    // it without a null check.
    fuzz::require (loaded.getDynamicObject () != nullptr);

    CatalogProduct product;
    product.name = "Fuzz";
    if (auto* object = loaded.getDynamicObject (); object != nullptr && !object->getProperties ().isEmpty ())
    {
        // The id is the first key that was actually read, so detectInstalled looks up an entry
        // that really is in the registry.
        product.id = object->getProperties ().getName (0).toString ();
        installer.detectInstalled (product);
    }

    product.id = "renamed";
    // The current id is also listed among formerIds, so the migration also meets a product whose
    // old and new ids are the same.
    product.formerIds = { "fuzz", product.id };
    installer.migrateInstalledIds ({ product });
    return 0;
}
