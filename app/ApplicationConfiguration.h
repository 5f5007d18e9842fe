#pragma once

// The process-wide GUI configuration. Runs before the application object and the first window exist,
// which is when Qt accepts these settings.
class ApplicationConfiguration {
public:
    static void Initialize();
};
