#pragma once

// The one-line banner printed at start-up, with the product's name and version.
const char *tovdosBanner();
