// The Moxavel shared library: the plug-in's code from moxavel_core, whole.
// The exports the trading client calls (BROKER_*) are defined with the
// plug-in's lifecycle in core/.
