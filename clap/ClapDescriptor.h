#pragma once

#include "ClapAbi.h"

// The one plug-in the module offers, described from the product's build-time identity.
const clap_plugin_descriptor_t& getClapDescriptor() noexcept;
