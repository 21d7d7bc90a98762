// Web API answers: the envelope, then the sign-in fields read from "data".
// Input: two bytes of status code, then the body.
#include "tests/fuzz/FuzzSupport.h"
#include "web/ApiTypes.h"
#include "web/AuthService.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = (data[0] << 8 | data[1]) % 600;
    const auto body = t0rv4::utf8Text (data + 2, size - 2);
    const auto response
        = body.has_value () ? Api::buildResponse (status, *body, false) : Api::malformedResponse (status);

    t0rv4::fuzz::require (!response.ok || (status >= 200 && status <= 299));
    t0rv4::fuzz::require (response.ok || response.errorMessage.isNotEmpty ());
    parseAuthUser (response.data);
    refreshDelayMs (expiresInFrom (response.data));
    Api::isTruthy (response.data);
    return 0;
}
