import { configure } from "@testing-library/react";
import { inject } from "vitest";

declare module "vitest" {
  export interface ProvidedContext {
    asyncUtilTimeout: number;
  }
}

// One bound for every wait on the screen, set beside the test time-outs in the
// suite's configuration.
configure({ asyncUtilTimeout: inject("asyncUtilTimeout") });
