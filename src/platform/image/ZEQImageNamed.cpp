/*
 * Tries the PNG for the device's whole-number scale first and the plain one after it, and returns
 * the first that decodes, tagged with that candidate's scale.
 */
#include "ZEQImageNamed.h"

#include "ZEQAppEnvironment.h"
#include "ZEQImageQt.h"

#include <QImage>

#include <cmath>

ZEQImage ZEQImageNamed(const std::string& name)
{
    const auto& environment = ZEQAppEnvironment::shared();
    // Rounded, since the suffix holds a whole number: 2.6 looks for "@3x", while 1.4 becomes 1 and
    // leaves only the plain file.
    int deviceScale = static_cast<int>(std::lround(environment.deviceProfile().scale));
    struct Candidate {
        std::string suffix;
        double scale;
    };
    std::vector<Candidate> candidates;
    // Appended rather than added to the literal: GCC 12 warns falsely about `"@" + std::to_string(...)`
    // in optimised builds.
    if (deviceScale > 1)
        candidates.push_back({std::string("@").append(std::to_string(deviceScale)).append("x"), static_cast<double>(deviceScale)});
    candidates.push_back({"", 1.0});
    for (const auto& candidate : candidates) {
        auto path = environment.pathForResource(name + candidate.suffix, "png");
        if (!path)
            continue;
        // A file that is found but does not decode leaves the next candidate its turn.
        QImage image(QString::fromStdString(*path));
        if (!image.isNull())
            return ZEQImageQt::fromQImage(std::move(image), candidate.scale);
    }
    return ZEQImage();
}
