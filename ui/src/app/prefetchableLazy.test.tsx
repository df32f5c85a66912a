import { Suspense } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { prefetchableLazy } from "./prefetchableLazy";

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

function mount(Component: (props: { name: string }) => React.ReactNode) {
  return render(
    <Suspense fallback={<p>loading</p>}>
      <Component name="Sara" />
    </Suspense>,
  );
}

afterEach(cleanup);

describe("prefetchableLazy", () => {
  it("renders at once, without the loading state, when its code was fetched ahead", async () => {
    const load = vi.fn(async () => ({ default: Greeting }));
    const page = prefetchableLazy(load);
    page.prefetch();
    await act(async () => {});
    mount(page.Component);
    // Present in the very first commit: no fallback was ever shown.
    expect(screen.getByText("Hello Sara")).toBeTruthy();
    expect(screen.queryByText("loading")).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("loads on first mount like any lazy page when nothing was fetched ahead", async () => {
    const page = prefetchableLazy(async () => ({ default: Greeting }));
    mount(page.Component);
    expect(screen.getByText("loading")).toBeTruthy();
    expect(await screen.findByText("Hello Sara")).toBeTruthy();
  });

  it("leaves a failed fetch to the lazy load, which reports it to its boundary", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("gone")).mockResolvedValue({ default: Greeting });
    const page = prefetchableLazy(load);
    page.prefetch();
    await act(async () => {});
    mount(page.Component);
    expect(await screen.findByText("Hello Sara")).toBeTruthy();
  });
});
