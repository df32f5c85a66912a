// The answer view's depth reading beside the Markdown parse it runs before,
// block by block as the view parses.
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import { splitMarkdownBlocks } from "../../ui/src/components/answer/markdownBlocks";

export { MAX_CONTAINER_DEPTH, nestsDeeperThan } from "../../ui/src/components/answer/containerDepth";

const parser = unified().use(remarkParse).use(remarkGfm);
export const parseBlocks = (text: string) => splitMarkdownBlocks(text).map((block) => parser.parse(block));
