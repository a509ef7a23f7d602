#pragma once

// The product's name and version, as --version and the banner show them.
const char *tovdosVersion();

// The one-line banner printed at start-up, with the product's name and version.
const char *tovdosBanner();
