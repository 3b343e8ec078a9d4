namespace vd { int platform_anchor = 0; }
